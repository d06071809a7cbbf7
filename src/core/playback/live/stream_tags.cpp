/*
 * Turns a stream's tags into a now-playing value inside one update call, where the check of
 * title_seen sits next to the change it guards.
 */
#include "core/playback/live/stream_tags.hpp"

#include "core/playback/live/stream_title.hpp"

namespace larkspin::live {

void on_stream_tags(LiveNowPlaying& state, std::optional<std::string> title, std::optional<std::string> artist) {
    state.update([&](LiveNowPlayingFields& fields) {
        if (fields.title_seen) return false;
        // Stays empty when only an artist came, which clears the display.
        std::optional<NowPlaying> value;
        if (title && artist)
            value = NowPlaying{std::move(*title), std::move(artist)};
        else if (title)
            value = split_stream_title(*title);
        return replace_now_playing(fields.now_playing, std::move(value));
    });
}

}  // namespace larkspin::live
