#pragma once
// Checking and dropping one surplus copy: it must not be playing, must still
// exist, and must still be an identical copy of a kept file that is another file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/library/duplicates/records.hpp"

namespace larkspin::audio {
struct PlaybackState;
}

namespace larkspin::library::duplicates {

struct TrashCandidate {
    std::int64_t track_id = 0;
    std::int64_t library_id = 0;
    std::string file_path;
    std::optional<std::string> kept_path;  // none: the kept track does not exist
};

// What runs between the checks and the move; a refusal it answers leaves the
// file where it is.
using BeforeMove = std::function<std::optional<TrashRefusal>()>;

// Runs the checks in order, then `before_move` (none: nothing), and moves the
// file to the trash: none when it went, else why not. `playback` is the
// engine's shared state, read at this moment. Blocking (hashes both files).
std::optional<TrashRefusal> trash_one(const TrashCandidate& candidate, const audio::PlaybackState& playback,
                                      const BeforeMove& before_move = {});

}  // namespace larkspin::library::duplicates
