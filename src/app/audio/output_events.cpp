/*
 * Builds the callback through which the audio output reports its events: each call goes to the
 * event bus first, and a player state event is then passed on to the desktop's media controls.
 */
#include "app/audio/output_events.hpp"

#include <string>
#include <utility>

#include "core/audio/engine/player_events.hpp"
#include "core/audio/playback_state.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/media_controls/handle.hpp"

namespace larkspin::audio {

output::recovery::EventEmitter output_event_emitter(const framework::AppHandle& app,
                                                    std::shared_ptr<const PlaybackState> state) {
    // The managed state is held weakly, so this callback cannot keep it alive.
    return [events = app.events, managed = std::weak_ptr<framework::ManagedState>(app.state),
            state = std::move(state)](std::string_view name, std::string payload) {
        if (events) events->emit(name, std::move(payload));
        if (name != kPlayerStateEvent || !state) return;
        const auto held = managed.lock();
        const auto controls = held ? held->try_get<media_controls::MediaControlsHandle>() : nullptr;
        if (!controls) return;
        // State and position come from one snapshot, not from the payload, which may already have
        // been moved away.
        const PlaybackSnapshot now = state->snapshot();
        controls->send_playback(static_cast<std::uint8_t>(now.state), now.position_ms);
    };
}

}  // namespace larkspin::audio
