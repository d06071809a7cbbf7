/*
 * Splits at the first separator, and keeps the announced text whole if either side is blank.
 */
#include "core/playback/live/stream_title.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::live {

NowPlaying split_stream_title(std::string_view announced) {
    constexpr std::string_view kSeparator = " - ";
    // "A - B - C" gives artist "A" and title "B - C"; " - News" has no artist and stays whole.
    if (const auto at = announced.find(kSeparator); at != std::string_view::npos) {
        const std::string_view artist = text::trim_white_space(announced.substr(0, at));
        const std::string_view title = text::trim_white_space(announced.substr(at + kSeparator.size()));
        if (!artist.empty() && !title.empty()) return NowPlaying{std::string(title), std::string(artist)};
    }
    return NowPlaying{std::string(announced), std::nullopt};
}

}  // namespace larkspin::live
