/*
 * Gathers what the transition planner needs about two tracks, runs it and turns its answer into an
 * optional plan. Missing data is replaced by neutral values instead of ending early, so the
 * planner itself decides whether a mix is possible and names the reason when it is not. That
 * reason goes only to the log; the caller just sees no plan.
 */
#include "app/audio/next_track/automix_plan.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/audio/next_track/lookups.hpp"
#include "app/audio/next_track/prepare.hpp"
#include "core/logging/log.hpp"

namespace larkspin::next_track {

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
            // Three significant digits: a ratio of 1.3061 is written as 1.31.
            std::snprintf(text, sizeof text, "TempoMismatch(%.3g)", error.ratio);
            return text;
        }
    }
    // Reached only by a value outside the listed kinds; the switch has no default.
    return "NoGrid";
}

std::optional<automix::TransitionPlan> plan_automix(db::Pool& pool, const queue::QueueTrack& next,
                                                    std::int64_t current_id, std::uint32_t crossfade_ms) {
    automix::AutomixTrack outgoing;
    // A negative stored duration is raised to 0 before the cast, since -1 as an unsigned 64-bit
    // number would become an enormous length.
    outgoing.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(load_duration_ms(pool, current_id).value_or(0), 0));
    outgoing.beats = load_beats(pool, current_id).value_or(BeatGrid{});
    // Only the beats of the incoming track are read; its duration plays no part in the plan.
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
