/*
 * Opens the three FFmpeg libraries at run time and fills a table of function pointers that callers
 * use in place of linked functions. The first av_library call runs open_av_library, which opens
 * the libraries, looks the functions up one library at a time, installs the log callback and
 * returns the table, or a sentence on what failed. A newly needed function takes two changes, a
 * member in AvLibrary and a look-up here; with the member alone its pointer would stay null and no
 * error would be reported.
 */
#include "core/media/ffmpeg/av_library.hpp"

#include <fmt/format.h>

#include "core/base/loaded_library.hpp"
#include "core/media/ffmpeg/av_log_bridge.hpp"

namespace larkspin::media::ffmpeg {
namespace {

// The file names the build linked against (their SONAMEs), so the opened
// libraries are the ones whose headers the readers were compiled with.
constexpr const char* kAvUtilName = LARKSPIN_AVUTIL_SONAME;
constexpr const char* kAvCodecName = LARKSPIN_AVCODEC_SONAME;
constexpr const char* kAvFormatName = LARKSPIN_AVFORMAT_SONAME;

// Never closed: FFmpeg keeps process-wide state (its log callback, its codec
// and demuxer lists) that only the end of the process lets go of.
tl::expected<void*, std::string> open_av(const char* name) {
    return base::open_loaded_library(name, "the FFmpeg library");
}

// Each function is named twice, as symbol text and as member, and the compiler does not compare
// the two: a text naming another function would put the wrong address behind this member's
// signature. Failures are gathered in `missing`, which the caller examines.
void look_up_util(void* util, AvLibrary& lib, std::string& missing) {
    base::look_up(util, "av_log_set_callback", lib.av_log_set_callback, missing);
    base::look_up(util, "av_malloc", lib.av_malloc, missing);
    base::look_up(util, "av_mallocz", lib.av_mallocz, missing);
    base::look_up(util, "av_free", lib.av_free, missing);
    base::look_up(util, "av_freep", lib.av_freep, missing);
    base::look_up(util, "av_strerror", lib.av_strerror, missing);
    base::look_up(util, "av_rescale_q", lib.av_rescale_q, missing);
    base::look_up(util, "av_dict_get", lib.av_dict_get, missing);
    base::look_up(util, "av_dict_free", lib.av_dict_free, missing);
    base::look_up(util, "av_channel_layout_uninit", lib.av_channel_layout_uninit, missing);
    base::look_up(util, "av_channel_layout_from_mask", lib.av_channel_layout_from_mask, missing);
    base::look_up(util, "av_channel_layout_default", lib.av_channel_layout_default, missing);
    base::look_up(util, "av_get_packed_sample_fmt", lib.av_get_packed_sample_fmt, missing);
    base::look_up(util, "av_sample_fmt_is_planar", lib.av_sample_fmt_is_planar, missing);
    base::look_up(util, "av_frame_alloc", lib.av_frame_alloc, missing);
    base::look_up(util, "av_frame_free", lib.av_frame_free, missing);
    base::look_up(util, "av_frame_unref", lib.av_frame_unref, missing);
}

// The av_packet functions are looked up here and not with the other av_ names, because libavcodec
// is the library that exports them.
void look_up_codec(void* codec, AvLibrary& lib, std::string& missing) {
    base::look_up(codec, "av_packet_alloc", lib.av_packet_alloc, missing);
    base::look_up(codec, "av_packet_free", lib.av_packet_free, missing);
    base::look_up(codec, "av_packet_unref", lib.av_packet_unref, missing);
    base::look_up(codec, "av_new_packet", lib.av_new_packet, missing);
    base::look_up(codec, "av_packet_get_side_data", lib.av_packet_get_side_data, missing);
    base::look_up(codec, "av_packet_unpack_dictionary", lib.av_packet_unpack_dictionary, missing);
    base::look_up(codec, "avcodec_find_decoder", lib.avcodec_find_decoder, missing);
    base::look_up(codec, "avcodec_alloc_context3", lib.avcodec_alloc_context3, missing);
    base::look_up(codec, "avcodec_free_context", lib.avcodec_free_context, missing);
    base::look_up(codec, "avcodec_open2", lib.avcodec_open2, missing);
    base::look_up(codec, "avcodec_flush_buffers", lib.avcodec_flush_buffers, missing);
    base::look_up(codec, "avcodec_send_packet", lib.avcodec_send_packet, missing);
    base::look_up(codec, "avcodec_receive_frame", lib.avcodec_receive_frame, missing);
}

// Two ways to release a context are needed: avformat_close_input for one that was opened,
// avformat_free_context for one that never was.
void look_up_format(void* format, AvLibrary& lib, std::string& missing) {
    base::look_up(format, "avformat_alloc_context", lib.avformat_alloc_context, missing);
    base::look_up(format, "avformat_free_context", lib.avformat_free_context, missing);
    base::look_up(format, "avformat_open_input", lib.avformat_open_input, missing);
    base::look_up(format, "avformat_close_input", lib.avformat_close_input, missing);
    base::look_up(format, "avformat_find_stream_info", lib.avformat_find_stream_info, missing);
    base::look_up(format, "avformat_seek_file", lib.avformat_seek_file, missing);
    base::look_up(format, "av_find_input_format", lib.av_find_input_format, missing);
    base::look_up(format, "av_find_best_stream", lib.av_find_best_stream, missing);
    base::look_up(format, "av_read_frame", lib.av_read_frame, missing);
    base::look_up(format, "avio_alloc_context", lib.avio_alloc_context, missing);
    base::look_up(format, "avio_context_free", lib.avio_context_free, missing);
}

tl::expected<AvLibrary, std::string> open_av_library() {
    // Lowest first, the order in which they depend on one another.
    auto util = open_av(kAvUtilName);
    // The first library that fails ends the attempt with its own message; any opened before it
    // stay open.
    if (!util) return tl::unexpected(util.error());
    auto codec = open_av(kAvCodecName);
    if (!codec) return tl::unexpected(codec.error());
    auto format = open_av(kAvFormatName);
    if (!format) return tl::unexpected(format.error());
    AvLibrary lib;
    // One string is shared by the three look-up steps, so a single check after them covers every
    // function.
    std::string missing;
    look_up_util(*util, lib, missing);
    look_up_codec(*codec, lib, missing);
    look_up_format(*format, lib, missing);
    // One absent function rejects the whole table, even for callers that would not use it. In
    // return, whoever gets a table can call its looked-up members without testing each for null.
    if (!missing.empty()) return tl::unexpected(fmt::format("the FFmpeg libraries have no function {}", missing));
    // Before any reader or decoder runs, so that none of FFmpeg's lines is lost
    // to its own printing on standard error.
    lib.av_log_set_callback(forward_av_log);
    return lib;
}

}  // namespace

const tl::expected<AvLibrary, std::string>& av_library() {
    // A local static is initialised once, and threads that arrive meanwhile wait for it. The
    // outcome is kept either way, so a failed opening is not tried again before the program
    // restarts. Nothing that runs inside open_av_library may call av_library, as entering this
    // initialisation a second time from the same thread is undefined behaviour.
    static const tl::expected<AvLibrary, std::string> library = open_av_library();
    return library;
}

}  // namespace larkspin::media::ffmpeg
