/*
 * Formats one FFmpeg log call into a line, strips its line ending and passes it to the program's
 * log; it works on locals alone, so concurrent calls share no state here.
 */
#include "core/media/ffmpeg/av_log_bridge.hpp"

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "core/logging/log.hpp"

namespace larkspin::media::ffmpeg {

namespace {
constexpr std::string_view kAvLogBridgeLogTarget = "larkspin::media::ffmpeg";
}  // namespace

void forward_av_log(void* avcl, int level, const char* fmt, va_list args) {
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, fmt, args);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    const char* component = "";
    if (avcl) {
        // An object FFmpeg logs with begins with a pointer to its AVClass, so avcl is read as a
        // pointer to that pointer.
        auto* cls = *static_cast<AVClass**>(avcl);
        if (cls && cls->item_name) component = cls->item_name(avcl);
    }
    if (level <= AV_LOG_ERROR)
        log::warn(kAvLogBridgeLogTarget, text, {{"component", component}, {"level", level}});
    else
        log::debug(kAvLogBridgeLogTarget, text, {{"component", component}, {"level", level}});
}

}  // namespace larkspin::media::ffmpeg
