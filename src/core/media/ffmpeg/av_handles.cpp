/*
 * Releases FFmpeg handles through the function table of av_library; each deleter does nothing if
 * that table could not be opened.
 */
#include "core/media/ffmpeg/av_handles.hpp"

#include "core/media/ffmpeg/av_library.hpp"

namespace larkspin::media::ffmpeg {

void AvPacketFree::operator()(AVPacket* p) const noexcept {
    // FFmpeg's function nulls the pointer it is given, which here is just the local parameter.
    if (const auto& av = av_library()) av->av_packet_free(&p);
}

void AvFrameFree::operator()(AVFrame* f) const noexcept {
    if (const auto& av = av_library()) av->av_frame_free(&f);
}

void AvCodecContextFree::operator()(AVCodecContext* c) const noexcept {
    if (const auto& av = av_library()) av->avcodec_free_context(&c);
}

void AvFormatContextClose::operator()(AVFormatContext* c) const noexcept {
    if (const auto& av = av_library()) av->avformat_close_input(&c);
}

void AvIoContextFree::operator()(AVIOContext* io) const noexcept {
    const auto& av = av_library();
    if (!av) return;
    // avio_context_free does not release the buffer, so it goes first, while the context can still
    // be read.
    if (io) av->av_freep(&io->buffer);
    av->avio_context_free(&io);
}

}  // namespace larkspin::media::ffmpeg
