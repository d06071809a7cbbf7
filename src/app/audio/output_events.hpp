#pragma once
// What the output reports of itself. A lost device pauses the player outside the
// decoder, so the desktop's media controls are told the state here, as the
// decoder's own state changes tell them.
#include <memory>

#include "core/audio/output/recovery.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::audio {
class PlaybackState;

// Emits on the application's event bus; a "player:state" also goes to the media
// controls, when they run, with the state and the position of `state`'s clock.
output::recovery::EventEmitter output_event_emitter(const framework::AppHandle& app,
                                                    std::shared_ptr<const PlaybackState> state);

}  // namespace larkspin::audio
