#pragma once
// Owners of FFmpeg's handles. Included only by the FFmpeg-backed readers and
// decoders, never by a widely included header. The releases live in the .cpp
// beside the library loader: only the code that calls FFmpeg sees its functions.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <memory>

namespace larkspin::media::ffmpeg {

// A handle can only have been made once the libraries were opened, so each of
// these finds them open.
struct AvPacketFree {
    void operator()(AVPacket* p) const noexcept;
};
struct AvFrameFree {
    void operator()(AVFrame* f) const noexcept;
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* c) const noexcept;
};
// Closes the demuxer; the custom I/O context it reads through is freed by its own owner.
struct AvFormatContextClose {
    void operator()(AVFormatContext* c) const noexcept;
};
// Frees the I/O context with its buffer.
struct AvIoContextFree {
    void operator()(AVIOContext* io) const noexcept;
};

using AvPacket = std::unique_ptr<AVPacket, AvPacketFree>;
using AvFrame = std::unique_ptr<AVFrame, AvFrameFree>;
using AvCodecContext = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using AvFormatContext = std::unique_ptr<AVFormatContext, AvFormatContextClose>;
using AvIoContext = std::unique_ptr<AVIOContext, AvIoContextFree>;

}  // namespace larkspin::media::ffmpeg
