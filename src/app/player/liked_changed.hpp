#pragma once
// Telling every window that a track's liked state changed, so lists and the
// now-playing view update their heart without a reload.
#include <cstdint>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::track {

inline constexpr std::string_view kLikedChangedEvent = "track:liked-changed";

struct LikeChange {
    std::int64_t track_id = 0;
    bool liked = false;
};

constexpr auto describe(wire::Tag<LikeChange>) {
    return wire::record<LikeChange>("LikeChange", wire::field("trackId", &LikeChange::track_id),
                                           wire::field("liked", &LikeChange::liked));
}

// Emits {"trackId": id, "liked": liked} to every window; a failed emit is dropped.
// Any thread.
void emit_liked_changed(const framework::AppHandle& app, std::int64_t track_id, bool liked) noexcept;

}  // namespace larkspin::track
