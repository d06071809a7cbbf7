#pragma once
// Small reads of a track's analysis and album that the next-track planning and the
// automix cue need. None of them reports a database error: a failure reads as "no
// data", so callers that must tell the two apart do not use them. Blocking.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/pool.hpp"

namespace larkspin::next_track {

// The tempo in beats per minute and its confidence; each may be missing.
using Tempo = std::pair<std::optional<double>, std::optional<double>>;

// A track's beat times in seconds from its start, ascending, as the analyser
// found them.
using BeatGrid = std::vector<double>;

std::optional<Tempo> load_tempo(db::Pool& pool, std::int64_t track_id);
// None when the track has no analysis row, no stored beats, or beats that cannot
// be read.
std::optional<BeatGrid> load_beats(db::Pool& pool, std::int64_t track_id);
// None when the track has no row or no album.
std::optional<std::int64_t> load_album_id(db::Pool& pool, std::int64_t track_id);
// None when the track has no row or no stored duration.
std::optional<std::int64_t> load_duration_ms(db::Pool& pool, std::int64_t track_id);

}  // namespace larkspin::next_track
