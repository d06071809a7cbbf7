#pragma once
// A borrowed media source stream seen as a plain byte source, so the chapter scan
// can look through the stream the probe hands to a reader.
#include "core/media/media_source.hpp"

namespace larkspin::audio_format::chapter_guard {

// Lives no longer than the stream it borrows; same thread as the stream.
class MediaSourceView final : public media::ReadSeek {
public:
    explicit MediaSourceView(media::MediaSource& source) : source_(source) {}

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override { return source_.read(buffer); }
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override {
        return source_.seek(whence, offset);
    }
    std::optional<std::uint64_t> byte_length() override { return source_.byte_length(); }
    bool is_seekable() const override { return source_.is_seekable(); }

private:
    media::MediaSource& source_;
};

}  // namespace larkspin::audio_format::chapter_guard
