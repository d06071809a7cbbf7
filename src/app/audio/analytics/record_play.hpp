#pragma once
// Writes one finished play into the active profile's listening history and, when
// it was long enough, into the scrobble queues. Never fails towards the caller:
// each failure is logged and ends the recording, and the caller goes on.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/db/pool.hpp"

namespace larkspin::analytics {

// A play counts for scrobbling when the track lasts at least 30 s and was heard
// for at least half of it (rounded down) or for four minutes.
bool scrobble_eligible(std::int64_t duration_ms, std::int64_t listened_ms);

// Blocking; runs on the analytics task, one play at a time.
void record_play(db::Pool& pool, std::int64_t track_id, std::uint64_t listened_ms, bool completed,
                 std::string_view source_type, std::optional<std::int64_t> source_id);

}  // namespace larkspin::analytics
