#pragma once
// Running a queue edit under the engine's action lock, so that it never
// interleaves with the steps, jumps and resumes of the player actions.
#include <utility>

#include "core/audio/engine/engine.hpp"

namespace larkspin::next_track {

// Blocks until the action lock is free, runs `edit()` and returns its result; the
// lock is held only while the edit runs.
template <class Edit>
auto locked(audio::AudioEngine& engine, Edit&& edit) -> decltype(std::forward<Edit>(edit)()) {
    auto guard = engine.action_lock();
    return std::forward<Edit>(edit)();
}

}  // namespace larkspin::next_track
