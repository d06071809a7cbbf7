#pragma once
// Owners of FFmpeg's handles. Included only by the FFmpeg-backed readers and
// decoders, never by a widely included header.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <memory>

namespace larkspin::media::ffmpeg {

struct AvPacketFree {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct AvFrameFree {
    void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
// Closes the demuxer; the custom I/O context it reads through is freed by its own owner.
struct AvFormatContextClose {
    void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
struct AvIoContextFree {
    void operator()(AVIOContext* io) const noexcept {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using AvPacket = std::unique_ptr<AVPacket, AvPacketFree>;
using AvFrame = std::unique_ptr<AVFrame, AvFrameFree>;
using AvCodecContext = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using AvFormatContext = std::unique_ptr<AVFormatContext, AvFormatContextClose>;
using AvIoContext = std::unique_ptr<AVIOContext, AvIoContextFree>;

// Routes FFmpeg's own log lines into the program's log (warnings and errors
// only). Installs the callback on the first call; later calls do nothing.
void route_av_log();

}  // namespace larkspin::media::ffmpeg
