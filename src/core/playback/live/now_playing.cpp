/*
 * Replaces a stored now-playing value only on change and shields the stream from a publisher that
 * throws.
 */
#include "core/playback/live/now_playing.hpp"

#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::live {

bool replace_now_playing(std::optional<NowPlaying>& slot, std::optional<NowPlaying> value) {
    if (slot == value) return false;
    slot = std::move(value);
    return true;
}

void LiveNowPlaying::publish(const std::optional<NowPlaying>& value) noexcept {
    // Calling an empty std::function throws, so without this check every change would log a
    // warning.
    if (!publish_) return;
    try {
        publish_(value);
    } catch (...) {
        // A display that cannot be told never stops the stream.
        log::warn("larkspin::playback::live", "now-playing record not published",
                  {{"err", base::exception_text(std::current_exception())}});
    }
}

}  // namespace larkspin::live
