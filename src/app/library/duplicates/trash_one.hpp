#pragma once
// Checking and dropping one surplus copy: it must not be playing, must still
// exist, and must still be an identical copy of a kept file that is another file.
#include <cstdint>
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

// Runs the checks in order and moves the file to the trash: none when it went,
// else why not. `playback` is the engine's shared state, read at this moment.
// Blocking (hashes both files).
std::optional<TrashRefusal> trash_one(const TrashCandidate& candidate, const audio::PlaybackState& playback);

}  // namespace larkspin::library::duplicates
