/*
 * Feeds the decoder from the time-shift buffer and publishes titles as the read cursor passes
 * them. Each successful read is followed by one look at the pending slot, so a title changes with
 * the audio being read, not when it arrived.
 */
#include "core/playback/live/timeshift_reader.hpp"

#include <utility>

#include "core/playback/live/stream_title.hpp"

namespace larkspin::live {

TimeshiftReader::TimeshiftReader(std::shared_ptr<Timeshift> buffer, std::shared_ptr<LiveNowPlaying> metadata)
    : buffer_(std::move(buffer)), metadata_(std::move(metadata)) {}

TimeshiftReader::~TimeshiftReader() {
    if (buffer_) buffer_->finish(TimeshiftEnd::closed());
}

media::Result<std::size_t> TimeshiftReader::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        auto got = buffer_->read(buffer, kWaitStep);
        if (!got) {
            const media::Error& e = got.error();
            // Only an expired wait is retried; a failed stream goes back to the decoder.
            if (e.kind == media::Error::Kind::Io && e.io_kind == media::IoKind::WouldBlock) continue;
            return got;
        }
        // Also picks up a mark reached by trimming between reads.
        if (auto mark = buffer_->take_pending()) pass_on(*mark);
        return got;
    }
}

void TimeshiftReader::pass_on(const PendingTitle& mark) {
    if (!metadata_) return;
    metadata_->update([&](LiveNowPlayingFields& fields) {
        // Set only by a mark with a title; one without clears the display but leaves tags usable.
        if (mark.title) fields.title_seen = true;
        std::optional<NowPlaying> value;
        if (mark.title) value = split_stream_title(*mark.title);
        return replace_now_playing(fields.now_playing, std::move(value));
    });
}

media::Result<std::uint64_t> TimeshiftReader::seek(media::Whence /*whence*/, std::int64_t /*offset*/) {
    return tl::unexpected(media::Error::io(media::IoKind::Unsupported, "a live stream is not seekable"));
}

}  // namespace larkspin::live
