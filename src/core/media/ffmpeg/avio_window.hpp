#pragma once
// FFmpeg's byte I/O over a media source, seen from where the stream begins (the
// probe may have found it behind a tag): FFmpeg's offset 0 is that position. The
// source's own errors are kept, so the reader can hand them on with their kind
// instead of FFmpeg's generic code.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <vector>

#include "core/media/error.hpp"
#include "core/media/ffmpeg/av_handles.hpp"
#include "core/media/ffmpeg/comment_screen.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::media::ffmpeg {

struct AvLibrary;

// Owned by the format reader; FFmpeg calls it on the reader's thread only.
class AvioWindow {
public:
    AvioWindow(const AvLibrary& av, std::unique_ptr<MediaSource> source);

    // The I/O context reading through this window (owned by the window).
    AVIOContext* context() { return io_.get(); }
    bool seekable() const { return seekable_; }

    // The source error FFmpeg last met, taken out (none when there was none).
    std::optional<Error> take_error();
    bool has_error() const { return error_.has_value(); }
    // Whether the last read found the end of the source.
    bool at_end() const { return at_end_; }

    // FFmpeg reads these bytes as patched from here on (the source is unchanged).
    void patch(std::vector<BytePatch> patches) { patches_ = std::move(patches); }
    MediaSource& source() { return *source_; }

    std::unique_ptr<ReadSeek> into_inner();

private:
    void apply_patches(std::uint64_t at, std::span<std::uint8_t> read) const;

    static int read_packet(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    std::unique_ptr<MediaSource> source_;
    std::uint64_t base_;
    bool seekable_;
    bool at_end_ = false;
    std::optional<Error> error_;
    std::vector<BytePatch> patches_;
    AvIoContext io_;
};

}  // namespace larkspin::media::ffmpeg
