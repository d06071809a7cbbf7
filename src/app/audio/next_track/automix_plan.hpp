#pragma once
// The beat-matched mix from the playing track into the prepared next one, planned
// from both tracks' stored beats; a plan or the reason there is none is logged.
// Blocking (database reads).
#include <cstdint>
#include <optional>
#include <string>

#include "app/queue/queue_track.hpp"
#include "core/automix/automix.hpp"
#include "core/db/pool.hpp"

namespace larkspin::next_track {

// None when no mix fits. Never fails: an unreadable duration or beat list counts
// as absent.
std::optional<automix::TransitionPlan> plan_automix(db::Pool& pool, const queue::QueueTrack& next,
                                                    std::int64_t current_id, std::uint32_t crossfade_ms);

// The fallback's name as logged ("NoGrid", ..., "TempoMismatch(1.31)").
std::string fallback_reason(const automix::TransitionError& error);

}  // namespace larkspin::next_track
