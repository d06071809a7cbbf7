#pragma once
// The time-shift buffer of one live radio stream: the in-memory byte queue between
// the thread that receives the station and the decoder that reads it. The writer
// keeps pushing while playback is paused, so a paused station resumes where the
// listener left it, within a window of 30 minutes of audio. Title marks announced
// by the station take effect when the read cursor reaches the byte at which they
// arrived; the buffer also records how the stream ended and reports its state for
// the time-shift display.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/media/error.hpp"

namespace larkspin::live {

// A stream title announced at a byte position (the total pushed at that moment).
struct TitleMark {
    std::uint64_t position = 0;
    std::optional<std::string> title;
};

// How a stream ended. Closed: stopped, or its reader went away. Failed: the
// network side gave up, with its message. Finished: the station ended the stream.
struct TimeshiftEnd {
    enum class Kind : std::uint8_t { Closed, Failed, Finished };

    Kind kind = Kind::Closed;
    std::string message;  // only for Failed

    static TimeshiftEnd closed() { return {Kind::Closed, {}}; }
    static TimeshiftEnd failed(std::string message) { return {Kind::Failed, std::move(message)}; }
    static TimeshiftEnd finished() { return {Kind::Finished, {}}; }
    bool operator==(const TimeshiftEnd&) const = default;
};

// A title mark the read cursor has passed: its title, absent for a mark without one.
struct PendingTitle {
    std::optional<std::string> title;
    bool operator==(const PendingTitle&) const = default;
};

// What the time-shift display shows. Without a usable byte rate `buffered` and
// `window` are absent and `delay` is not limited.
struct TimeshiftStatus {
    std::optional<std::chrono::nanoseconds> buffered;  // unread bytes as audio time
    std::optional<std::chrono::nanoseconds> window;    // capacity as audio time
    std::uint64_t dropped = 0;                         // bytes discarded unread
    std::chrono::nanoseconds delay{0};                 // time spent paused, at most the window
};

// Shared by reference count among the writer (network thread), the reader
// (decoder thread) and the engine's slot; every operation takes the one mutex for
// its whole duration and never calls out while holding it.
class Timeshift {
public:
    static constexpr std::size_t kChunkBytes = 65'536;
    static constexpr std::uint64_t kMinCapacity = 4'194'304;    // 4 MiB
    static constexpr std::uint64_t kMaxCapacity = 100'663'296;  // 96 MiB, also the capacity before a rate is known
    static constexpr std::size_t kMaxTitleMarks = 512;
    static constexpr double kMinByteRate = 800.0;
    static constexpr double kMaxByteRate = 1'000'000.0;
    static constexpr double kWindowSeconds = 1800.0;

    // An empty, open buffer: no byte rate, capacity 96 MiB, not paused.
    Timeshift() = default;
    Timeshift(const Timeshift&) = delete;
    Timeshift& operator=(const Timeshift&) = delete;

    // Writer. Appends received bytes at the live edge, drops the oldest unread
    // bytes beyond the capacity and wakes waiting readers. Bytes pushed after an
    // end is recorded are discarded. Throws only std::bad_alloc.
    void push(std::span<const std::uint8_t> bytes);

    // Writer. Takes a new estimate of the stream's bytes per second; a rate outside
    // 800 to 1,000,000 (or not a number) is ignored. The capacity becomes 30
    // minutes at that rate, kept within 4 MiB and 96 MiB, and a lower capacity
    // drops unread bytes at once. Wakes nobody.
    void set_byte_rate(double bytes_per_second);

    // Writer. Records a title at the current live edge; the oldest mark goes when
    // 512 are held. Recorded even after the end; wakes nobody.
    void push_title_mark(std::optional<std::string> title);

    // Reader. Copies up to `out.size()` bytes from the read cursor, waiting at most
    // `timeout` for some to arrive. Answers the bytes copied (at least 1 while any
    // are buffered; 0 at once for an empty `out`; 0 once the buffer is drained
    // after a Closed or Finished end), an Io error of kind Other with the message of
    // a Failed end once drained, or an Io error of kind WouldBlock when the wait ran
    // out (nothing changed; call again). Moves every title mark reached into the
    // pending slot.
    media::Result<std::size_t> read(std::span<std::uint8_t> out, std::chrono::nanoseconds timeout);

    // Reader. The latest title mark that the cursor passed since the last call, or
    // none; empties the slot.
    std::optional<PendingTitle> take_pending();

    // Engine. Pausing starts the pause clock (once); resuming adds the paused time
    // to the delay. Repeats change nothing.
    void set_paused(bool paused);

    // Engine (stop, or another load). Records Closed and wakes readers, but only
    // when nothing is left unread and no end is recorded yet.
    void close();

    // Writer or reader. Records `end` unless an end is already recorded (the first
    // one wins); wakes every waiting reader either way.
    void finish(TimeshiftEnd end);

    // Any thread. A copy of the recorded end, or none while the stream is open.
    std::optional<TimeshiftEnd> end_state() const;

    // Any thread (the writer between reconnects). Blocks until an end is recorded
    // or `timeout` has passed; true when the stream has ended.
    bool wait_for_end(std::chrono::nanoseconds timeout) const;

    // Any thread. The state for the time-shift display.
    TimeshiftStatus snapshot() const;

private:
    // Drops the oldest unread bytes beyond the capacity, then moves the title
    // marks the cursor has reached into the pending slot. Called under the lock.
    void trim();
    // Moves every title mark at or before the cursor into the pending slot; only
    // the last one passed stays. Called under the lock.
    void take_reached_marks();
    std::size_t copy_out(std::span<std::uint8_t> out);

    mutable std::mutex mutex_;
    // Woken by every push and by the end: waiting readers, and a writer waiting for the end.
    mutable std::condition_variable readers_;

    std::optional<double> byte_rate_;
    std::deque<std::vector<std::uint8_t>> chunks_;  // each with kChunkBytes of capacity
    std::uint64_t front_offset_ = 0;  // bytes of the front chunk already read or dropped
    std::uint64_t available_ = 0;     // unread bytes
    std::uint64_t written_ = 0;       // stream position of the live edge
    std::uint64_t consumed_ = 0;      // stream position of the read cursor
    std::uint64_t dropped_ = 0;
    std::uint64_t capacity_ = kMaxCapacity;
    std::deque<TitleMark> title_marks_;
    std::optional<PendingTitle> pending_;
    std::optional<TimeshiftEnd> end_;
    std::int64_t paused_total_ms_ = 0;
    std::optional<std::int64_t> pause_started_ms_;  // monotonic clock, while paused
};

}  // namespace larkspin::live
