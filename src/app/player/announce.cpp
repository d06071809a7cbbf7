#include "app/player/announce.hpp"

#include "app/queue/queue_track.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::announce {

void announce_track_change(const framework::AppHandle& app, const AppState& /*state*/, const queue::QueueTrack& track,
                           bool /*user_visible*/, std::int64_t /*profile_id*/) {
    app.emit("player:track-changed", wire::to_json(track));
}

}  // namespace larkspin::announce

namespace larkspin::player {

void emit_queue_changed(const framework::AppHandle& app) { app.emit(kQueueChangedEvent, "null"); }

}  // namespace larkspin::player
