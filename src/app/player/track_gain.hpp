#pragma once
// The loudness data a load command carries for a library track: the ReplayGain
// tags, with the loudness analysis filling in where the tags are silent.
#include <cstdint>

#include "core/audio/engine/command.hpp"
#include "core/db/pool.hpp"

namespace larkspin::player {

// Every value absent and the flag false when the track does not exist or its
// row cannot be read (a failed query, a column of another type). Blocking.
audio::TrackGain load_track_gain(db::Pool& pool, std::int64_t track_id);

}  // namespace larkspin::player
