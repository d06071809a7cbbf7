#include "core/media/ffmpeg/av_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

#include "core/media/ffmpeg/av_log_bridge.hpp"

namespace larkspin::media::ffmpeg {
namespace {

// The file names the build linked against (their SONAMEs), so the opened
// libraries are the ones whose headers the readers were compiled with.
constexpr const char* kAvUtilName = LARKSPIN_AVUTIL_SONAME;
constexpr const char* kAvCodecName = LARKSPIN_AVCODEC_SONAME;
constexpr const char* kAvFormatName = LARKSPIN_AVFORMAT_SONAME;

template <class Function>
void look_up_av(void* handle, const char* name, Function& out, std::string& missing) {
    out = reinterpret_cast<Function>(dlsym(handle, name));
    if (!out && missing.empty()) missing = name;
}

// Never closed: FFmpeg keeps process-wide state (its log callback, its codec
// and demuxer lists) that only the end of the process lets go of.
tl::expected<void*, std::string> open_av(const char* name) {
    // Each library finds the ones below it through its own dependencies, so none
    // of them needs to lend its symbols to the whole process.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) return handle;
    const char* why = dlerror();
    return tl::unexpected(fmt::format("the FFmpeg library {} could not be loaded: {}", name, why ? why : "unknown error"));
}

void look_up_util(void* util, AvLibrary& lib, std::string& missing) {
    look_up_av(util, "av_log_set_callback", lib.av_log_set_callback, missing);
    look_up_av(util, "av_malloc", lib.av_malloc, missing);
    look_up_av(util, "av_mallocz", lib.av_mallocz, missing);
    look_up_av(util, "av_free", lib.av_free, missing);
    look_up_av(util, "av_freep", lib.av_freep, missing);
    look_up_av(util, "av_strerror", lib.av_strerror, missing);
    look_up_av(util, "av_rescale_q", lib.av_rescale_q, missing);
    look_up_av(util, "av_dict_get", lib.av_dict_get, missing);
    look_up_av(util, "av_dict_free", lib.av_dict_free, missing);
    look_up_av(util, "av_channel_layout_uninit", lib.av_channel_layout_uninit, missing);
    look_up_av(util, "av_channel_layout_from_mask", lib.av_channel_layout_from_mask, missing);
    look_up_av(util, "av_channel_layout_default", lib.av_channel_layout_default, missing);
    look_up_av(util, "av_get_packed_sample_fmt", lib.av_get_packed_sample_fmt, missing);
    look_up_av(util, "av_sample_fmt_is_planar", lib.av_sample_fmt_is_planar, missing);
    look_up_av(util, "av_frame_alloc", lib.av_frame_alloc, missing);
    look_up_av(util, "av_frame_free", lib.av_frame_free, missing);
    look_up_av(util, "av_frame_unref", lib.av_frame_unref, missing);
}

void look_up_codec(void* codec, AvLibrary& lib, std::string& missing) {
    look_up_av(codec, "av_packet_alloc", lib.av_packet_alloc, missing);
    look_up_av(codec, "av_packet_free", lib.av_packet_free, missing);
    look_up_av(codec, "av_packet_unref", lib.av_packet_unref, missing);
    look_up_av(codec, "av_new_packet", lib.av_new_packet, missing);
    look_up_av(codec, "av_packet_get_side_data", lib.av_packet_get_side_data, missing);
    look_up_av(codec, "av_packet_unpack_dictionary", lib.av_packet_unpack_dictionary, missing);
    look_up_av(codec, "avcodec_find_decoder", lib.avcodec_find_decoder, missing);
    look_up_av(codec, "avcodec_alloc_context3", lib.avcodec_alloc_context3, missing);
    look_up_av(codec, "avcodec_free_context", lib.avcodec_free_context, missing);
    look_up_av(codec, "avcodec_open2", lib.avcodec_open2, missing);
    look_up_av(codec, "avcodec_flush_buffers", lib.avcodec_flush_buffers, missing);
    look_up_av(codec, "avcodec_send_packet", lib.avcodec_send_packet, missing);
    look_up_av(codec, "avcodec_receive_frame", lib.avcodec_receive_frame, missing);
}

void look_up_format(void* format, AvLibrary& lib, std::string& missing) {
    look_up_av(format, "avformat_alloc_context", lib.avformat_alloc_context, missing);
    look_up_av(format, "avformat_free_context", lib.avformat_free_context, missing);
    look_up_av(format, "avformat_open_input", lib.avformat_open_input, missing);
    look_up_av(format, "avformat_close_input", lib.avformat_close_input, missing);
    look_up_av(format, "avformat_find_stream_info", lib.avformat_find_stream_info, missing);
    look_up_av(format, "avformat_seek_file", lib.avformat_seek_file, missing);
    look_up_av(format, "av_find_input_format", lib.av_find_input_format, missing);
    look_up_av(format, "av_find_best_stream", lib.av_find_best_stream, missing);
    look_up_av(format, "av_read_frame", lib.av_read_frame, missing);
    look_up_av(format, "avio_alloc_context", lib.avio_alloc_context, missing);
    look_up_av(format, "avio_context_free", lib.avio_context_free, missing);
}

tl::expected<AvLibrary, std::string> open_av_library() {
    // Lowest first, the order in which they depend on one another.
    auto util = open_av(kAvUtilName);
    if (!util) return tl::unexpected(util.error());
    auto codec = open_av(kAvCodecName);
    if (!codec) return tl::unexpected(codec.error());
    auto format = open_av(kAvFormatName);
    if (!format) return tl::unexpected(format.error());
    AvLibrary lib;
    std::string missing;
    look_up_util(*util, lib, missing);
    look_up_codec(*codec, lib, missing);
    look_up_format(*format, lib, missing);
    if (!missing.empty()) return tl::unexpected(fmt::format("the FFmpeg libraries have no function {}", missing));
    // Before any reader or decoder runs, so that none of FFmpeg's lines is lost
    // to its own printing on standard error.
    lib.av_log_set_callback(forward_av_log);
    return lib;
}

}  // namespace

const tl::expected<AvLibrary, std::string>& av_library() {
    static const tl::expected<AvLibrary, std::string> library = open_av_library();
    return library;
}

}  // namespace larkspin::media::ffmpeg
