#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/logging/log.hpp"
#include "core/media/ffmpeg/av_handles.hpp"

namespace larkspin::media::ffmpeg {

namespace {
constexpr std::string_view kAvLogBridgeLogTarget = "larkspin::media::ffmpeg";

void forward(void* avcl, int level, const char* fmt, va_list args) {
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, fmt, args);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    const char* component = "";
    if (avcl) {
        auto* cls = *static_cast<AVClass**>(avcl);
        if (cls && cls->item_name) component = cls->item_name(avcl);
    }
    if (level <= AV_LOG_ERROR)
        log::warn(kAvLogBridgeLogTarget, text, {{"component", component}, {"level", level}});
    else
        log::debug(kAvLogBridgeLogTarget, text, {{"component", component}, {"level", level}});
}
}  // namespace

void route_av_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

}  // namespace larkspin::media::ffmpeg
