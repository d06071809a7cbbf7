#include "core/playback/live/now_playing.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::live {

NowPlaying split_stream_title(std::string_view announced) {
    constexpr std::string_view kSeparator = " - ";
    if (const auto at = announced.find(kSeparator); at != std::string_view::npos) {
        const std::string_view artist = text::trim_white_space(announced.substr(0, at));
        const std::string_view title = text::trim_white_space(announced.substr(at + kSeparator.size()));
        if (!artist.empty() && !title.empty()) return NowPlaying{std::string(title), std::string(artist)};
    }
    return NowPlaying{std::string(announced), std::nullopt};
}

bool replace_now_playing(std::optional<NowPlaying>& slot, std::optional<NowPlaying> value) {
    if (slot == value) return false;
    slot = std::move(value);
    return true;
}

void LiveMetadataState::publish(const std::optional<NowPlaying>& value) noexcept {
    if (!publish_) return;
    try {
        publish_(value);
    } catch (...) {
        // A display that cannot be told never stops the stream.
    }
}

}  // namespace larkspin::live
