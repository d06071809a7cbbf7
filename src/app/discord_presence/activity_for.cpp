/*
 * Builds the complete activity from a track and a state code, without I/O or kept state. Missing
 * or empty texts get a fallback, and the time arithmetic saturates, because signed overflow would
 * be undefined behaviour.
 */
#include <algorithm>
#include <limits>

#include "app/discord_presence/presence.hpp"

namespace larkspin::discord_presence {
namespace {

constexpr const char* kAppName = "Larkspin";
constexpr const char* kLogoAsset = "larkspin_logo";
constexpr const char* kButtonLabel = "Voir sur GitHub";
constexpr const char* kProjectPage = "https://github.com/larkspin/larkspin/";

// The pointer refers into the argument, so it is valid only while that optional lives unchanged.
const std::string* non_empty(const std::optional<std::string>& text) {
    return text && !text->empty() ? &*text : nullptr;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    // The sign of `b` tells the direction: subtracting a positive number can only overflow
    // downwards, a negative one only upwards.
    if (__builtin_sub_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::min()
                                                         : std::numeric_limits<std::int64_t>::max();
    return out;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::numeric_limits<std::int64_t>::min();
    return out;
}

}  // namespace

discord_ipc::Activity activity_for(const PresenceTrack& track, std::uint8_t code) {
    discord_ipc::Activity a;
    a.name = kAppName;
    a.details = track.title;
    const auto* artist = non_empty(track.artist);
    const auto* album = non_empty(track.album);
    const auto* cover = non_empty(track.cover_url);
    a.state = artist ? *artist : album ? *album : kAppName;
    a.assets.large_image = cover ? *cover : kLogoAsset;
    a.assets.large_text = album ? *album : kAppName;
    // Every code other than paused gets the play image, idle and loading included.
    const bool paused = code == kPaused;
    a.assets.small_image = paused ? "pause" : "play";
    a.assets.small_text = paused ? "En pause" : "En lecture";
    if (code == kPlaying && track.duration_ms > 0) {
        // Seconds and milliseconds meet here. With started_at 1000, position 30000 and duration
        // 200000, the start is 970 and the end 1170, a span of 200 seconds.
        const std::int64_t start = saturating_sub(track.started_at, track.position_ms / 1000);
        // A position beyond the duration leaves 0, so the end is never before started_at.
        const std::int64_t left = std::max<std::int64_t>(saturating_sub(track.duration_ms, track.position_ms), 0);
        a.timestamps = discord_ipc::ActivityTimestamps{start, saturating_add(track.started_at, left / 1000)};
    }
    a.buttons.push_back({kButtonLabel, kProjectPage});
    return a;
}

}  // namespace larkspin::discord_presence
