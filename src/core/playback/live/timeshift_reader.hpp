#pragma once
// The byte source the decoder reads a live station from: the station's
// time-shift buffer, read forward only. A read waits for data in half-second
// steps and never reports a time-out; after each read, the title mark that the
// read passed changes the now-playing display.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/media/read_seek.hpp"
#include "core/playback/live/now_playing.hpp"
#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

// Owned by the decoder thread for as long as it plays the station.
class TimeshiftReader final : public media::ReadSeek {
public:
    static constexpr std::chrono::nanoseconds kWaitStep = std::chrono::milliseconds(500);

    TimeshiftReader(std::shared_ptr<Timeshift> buffer, std::shared_ptr<LiveNowPlaying> metadata);
    TimeshiftReader(const TimeshiftReader&) = delete;
    TimeshiftReader& operator=(const TimeshiftReader&) = delete;
    // Records the stream as closed, so that the network side stops once nobody
    // reads; an end recorded before stays.
    ~TimeshiftReader() override;

    // Blocks until bytes are buffered, the stream has ended or it has failed.
    // Answers the bytes read (0 at the end of the stream or for an empty buffer)
    // or the stream's failure (an Io error of kind Other with its message). A
    // changed now-playing value is published before the answer.
    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;

    // Every seek, including the position query, fails with an Io error of kind
    // Unsupported: "a live stream is not seekable".
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return std::nullopt; }
    bool is_seekable() const override { return false; }

private:
    void pass_on(const PendingTitle& mark);

    std::shared_ptr<Timeshift> buffer_;
    std::shared_ptr<LiveNowPlaying> metadata_;
};

}  // namespace larkspin::live
