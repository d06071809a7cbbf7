/*
 * Toggles the like on the library track the engine loaded last, through a callback from the
 * collaborators. The id is read once, so a track change after that read does not redirect the
 * toggle.
 */
#include "app/player_actions/like.hpp"

#include "app/player_actions/context.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::player_actions {

void toggle_like(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return;
    const std::int64_t track_id = ctx->engine->state().clock_track_id.load(std::memory_order_acquire);
    // Zero and negative ids count as no library track, so the callback sees only ids from 1 up.
    if (track_id <= 0) {
        log::debug(kLogTarget, "like: no library track playing", {{"surface", surface}});
        return;
    }
    if (!ctx->others->toggle_like_track) {
        log::warn(kLogTarget, "player action: like failed", {{"err", "liking is not available"}, {"surface", surface}});
        return;
    }
    if (auto liked = ctx->others->toggle_like_track(track_id); !liked)
        log::warn(kLogTarget, "player action: like failed", {{"err", liked.error().to_string()}, {"surface", surface}});
}

}  // namespace larkspin::player_actions
