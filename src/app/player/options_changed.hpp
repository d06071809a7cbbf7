#pragma once
// Telling the interface the stored repeat and shuffle modes after one changed.
#include <string>

#include "app/player/state_records.hpp"
#include "core/db/pool.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player {

inline constexpr const char* kOptionsChangedEvent = "player:options-changed";

// The payload of "player:options-changed". `shuffle` repeats what `shuffle_mode`
// says for the interfaces that only show an on/off switch.
struct PlaybackModes {
    RepeatName repeat_mode = RepeatName::Off;
    bool shuffle = false;
    ShuffleName shuffle_mode = ShuffleName::Off;
};

constexpr auto describe(wire::Tag<PlaybackModes>) {
    return wire::record<PlaybackModes>("PlaybackModes", wire::field("repeatMode", &PlaybackModes::repeat_mode),
                                       wire::field("shuffle", &PlaybackModes::shuffle),
                                       wire::field("shuffleMode", &PlaybackModes::shuffle_mode));
}

}  // namespace larkspin::player

namespace larkspin::settings {

// Reads both modes from the profile (unreadable rows count as off) and emits
// them; a failed emit is dropped. Blocking (database reads).
void emit_options_changed(const framework::AppHandle& app, db::Pool& pool);

}  // namespace larkspin::settings
