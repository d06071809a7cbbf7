#include "app/audio/next_track/automix_plan.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/audio/next_track/lookups.hpp"
#include "app/audio/next_track/prepare.hpp"
#include "core/logging/log.hpp"

namespace larkspin::next_track {
namespace {

constexpr std::string_view kPlanDurationSql = "SELECT duration_ms FROM track WHERE id = ?";

std::uint64_t stored_duration_ms(db::Pool& pool, std::int64_t track_id) {
    auto value = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(kPlanDurationSql, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row || (*stmt)->column_is_null(0)) return 0;
        return (*stmt)->column_int64(0);
    });
    return value && *value > 0 ? static_cast<std::uint64_t>(*value) : 0;
}

}  // namespace

std::string fallback_reason(const automix::TransitionError& error) {
    using Kind = automix::TransitionError::Kind;
    switch (error.kind) {
        case Kind::NoGrid: return "NoGrid";
        case Kind::UnsteadyGrid: return "UnsteadyGrid";
        case Kind::LongOutro: return "LongOutro";
        case Kind::LongIntro: return "LongIntro";
        case Kind::NoRoom: return "NoRoom";
        case Kind::TempoMismatch: {
            char text[48];
            std::snprintf(text, sizeof text, "TempoMismatch(%.3g)", error.ratio);
            return text;
        }
    }
    return "NoGrid";
}

std::optional<automix::TransitionPlan> plan_automix(db::Pool& pool, const queue::QueueTrack& next,
                                                    std::int64_t current_id, std::uint32_t crossfade_ms) {
    automix::AutomixTrack outgoing;
    outgoing.duration_ms = stored_duration_ms(pool, current_id);
    outgoing.beats = load_beats(pool, current_id).value_or(BeatGrid{});
    const BeatGrid incoming = load_beats(pool, next.id).value_or(BeatGrid{});

    auto plan = automix::plan_transition(outgoing, incoming, crossfade_ms);
    if (!plan) {
        log::info(kNextTrackLogTarget, "automix: falling back",
                  {{"from", current_id}, {"to", next.id}, {"reason", fallback_reason(plan.error())}});
        return std::nullopt;
    }
    log::info(kNextTrackLogTarget, "automix: transition planned",
              {{"from", current_id},
               {"to", next.id},
               {"beats", plan->beats},
               {"fold", plan->fold},
               {"ratio", plan->ratio},
               {"drift_ms", plan->drift_ms}});
    return *plan;
}

}  // namespace larkspin::next_track
