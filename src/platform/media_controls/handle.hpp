#pragma once
// The program's way into the desktop's media transport controls: callers post what
// plays and how it plays; a worker of its own talks to the desktop, so no caller
// ever waits on it. Kept as managed state; any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace larkspin::media_controls {

struct MetadataUpdate {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> cover_url;
    std::uint64_t duration_ms = 0;  // 0: no duration
    bool operator==(const MetadataUpdate&) const = default;
};

// State codes as "player:state" numbers them: 0 idle, 1 loading, 2 playing,
// 3 paused, 4 ended. `seeked`: the position moved because someone sought, and
// the desktop hears of the jump.
struct PlaybackUpdate {
    std::uint8_t state = 0;
    std::uint64_t position_ms = 0;
    bool seeked = false;
    bool operator==(const PlaybackUpdate&) const = default;
};

// What the player can do now and how it plays, as the desktop's controls offer
// it: whether next and previous would change the track, whether there is
// something to play, to pause or to seek in, whether a window can be raised,
// and the volume (0..1) and speed with the speed's range.
struct PlayerFacts {
    bool can_go_next = false;
    bool can_go_previous = false;
    bool can_play = false;
    bool can_pause = false;
    bool can_seek = false;
    bool can_raise = false;
    double volume = 1.0;
    double rate = 1.0;
    double minimum_rate = 1.0;
    double maximum_rate = 1.0;
    bool operator==(const PlayerFacts&) const = default;
};

using MediaUpdate = std::variant<MetadataUpdate, PlaybackUpdate, PlayerFacts>;

class MediaControlsHandle {
public:
    // `post` queues one update for the worker and answers false once it has ended.
    // `cover_url` turns an artwork file into the address the desktop is given
    // (none: no cover).
    using Post = std::function<bool(MediaUpdate)>;
    using CoverUrl = std::function<std::optional<std::string>(const std::filesystem::path&)>;

    MediaControlsHandle(Post post, CoverUrl cover_url) : post_(std::move(post)), cover_url_(std::move(cover_url)) {}

    // Never blocks; dropped without a report when the worker has ended.
    void send_playback(std::uint8_t state, std::uint64_t position_ms) const {
        if (post_) (void)post_(PlaybackUpdate{state, position_ms});
    }
    // A seek moved the position: as send_playback, and the desktop is told of the jump.
    void send_seeked(std::uint8_t state, std::uint64_t position_ms) const {
        if (post_) (void)post_(PlaybackUpdate{state, position_ms, true});
    }
    void send_facts(const PlayerFacts& facts) const {
        if (post_) (void)post_(facts);
    }

    void send_metadata(std::string title, std::optional<std::string> artist, std::optional<std::string> album,
                       const std::optional<std::filesystem::path>& artwork, std::uint64_t duration_ms) const {
        MetadataUpdate update{std::move(title), std::move(artist), std::move(album), std::nullopt, duration_ms};
        if (artwork && cover_url_) update.cover_url = cover_url_(*artwork);
        if (post_) (void)post_(std::move(update));
    }

private:
    Post post_;
    CoverUrl cover_url_;
};

}  // namespace larkspin::media_controls
