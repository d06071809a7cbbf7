#pragma once
// Read-ahead of network files: a thread ("ls-read-ahead") copies a file into
// memory while the decoder reads from that copy, so that a stalling network
// share does not stall playback as long as the copy is ahead.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"

namespace larkspin::playback::read_ahead {

inline constexpr std::size_t kPieceLen = 524'288;          // bytes per read of the copying thread
inline constexpr std::uint64_t kFarRead = 1'048'576;        // reads this far beyond the copy use the fallback
inline constexpr const char* kThreadName = "ls-read-ahead";
inline constexpr const char* kReleasedText = "network read released";

// Shared by reference count between the copying thread, the reader and the
// playback side's weak handle. `lock` guards every field but the two flags.
struct PreloadShared {
    std::mutex lock;
    std::vector<std::uint8_t> data;  // the bytes copied so far, from the start of the file
    media::IoKind end_kind = media::IoKind::Other;
    std::optional<std::string> end_message;  // none when the thread ended without error
    bool done = false;
    bool waiting = false;  // a reader is blocked waiting for bytes
    std::condition_variable arrived;  // after each appended piece and at the end
    std::atomic<bool> stop{false};      // the reader is gone: end before the next read
    std::atomic<bool> released{false};  // a reader must not wait any longer; the copy goes on

    // True when the state still exists and a reader waits for bytes.
    static bool is_waiting(const std::weak_ptr<PreloadShared>& handle);
    // Makes a waiting (and any later waiting) read fail with "network read
    // released" instead of blocking its thread.
    static void release(const std::weak_ptr<PreloadShared>& handle);
};

// The body of the copying thread for a remote file: copies up to `limit` bytes
// (the file length) from `file` in 512 KiB pieces, then records how it ended.
void preload_thread(std::unique_ptr<media::ReadSeek> file, std::uint64_t limit, std::shared_ptr<PreloadShared> shared);

// The same copy over a network library reader, without a limit: it runs until
// the reader reports its end (the reader knows the file's listed size).
void read_ahead_thread(std::unique_ptr<media::ReadSeek> reader, std::shared_ptr<PreloadShared> shared);

// Starts preload_thread on a thread named "ls-read-ahead" and lets it go: it
// owns the file and its share of the state, and ends by itself at the end of
// the copy or at its first read after `stop`. Nobody joins it, so a reader
// dropped while the share stalls a read never waits for that read. The error
// text when the system refuses the thread.
tl::expected<void, std::string> start_preload_thread(std::unique_ptr<media::ReadSeek> file, std::uint64_t limit,
                                                     std::shared_ptr<PreloadShared> shared);
// The same for read_ahead_thread over a network library reader.
tl::expected<void, std::string> start_read_ahead_thread(std::unique_ptr<media::ReadSeek> reader,
                                                        std::shared_ptr<PreloadShared> shared);

// The decoder's byte source over the copy. Reads wait while the bytes they need
// are on their way; a read 1 MiB or more beyond the copy goes to the fallback (a
// second handle on the file) instead, and so does every read past the copy
// after the copy failed. Used by one thread (the decoder's). Dropping the reader
// raises `stop` and returns at once; the copying thread ends after the piece it
// is reading.
class PreloadReader final : public media::ReadSeek {
public:
    PreloadReader(std::shared_ptr<PreloadShared> shared, std::unique_ptr<media::ReadSeek> fallback, std::uint64_t length);
    ~PreloadReader() override;
    PreloadReader(const PreloadReader&) = delete;
    PreloadReader& operator=(const PreloadReader&) = delete;

    // Blocks while the bytes at the position are missing and the copy goes on.
    // Errors: the copy's recorded error (no fallback), the fallback's errors, and
    // a connection-aborted "network read released" after a release.
    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // Unbounded above; before 0 is an invalid-input error.
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return length_; }

    std::weak_ptr<PreloadShared> handle() const { return shared_; }

private:
    media::Result<std::size_t> read_fallback(std::span<std::uint8_t> buffer);

    std::shared_ptr<PreloadShared> shared_;
    std::unique_ptr<media::ReadSeek> fallback_;
    std::uint64_t position_ = 0;
    std::uint64_t length_;
};

}  // namespace larkspin::playback::read_ahead
