#include "app/player_actions/steps.hpp"

#include <algorithm>
#include <string>

#include "app/player/announce.hpp"
#include "app/player/track_gain.hpp"
#include "app/player_actions/context.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "core/audio/playback_state.hpp"
#include "app/player_actions/transport.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player_actions {
namespace {

constexpr std::string_view kStepSourceType = "manual";

std::optional<StepOutcome> advance_detached(const framework::AppHandle& app, const DetachedQueue Collaborators::*which,
                                            std::string_view failure, std::string_view surface,
                                            queue::Direction direction) {
    const auto ctx = context_of(app);
    if (!ctx) return StepOutcome::Nothing;
    const DetachedQueue& q = (*ctx->others).*which;
    if (!q.active()) return std::nullopt;
    if (!q.step) return StepOutcome::Nothing;
    const std::uint64_t intent = ctx->engine->state().take_intent();
    auto started = q.step(intent, direction);
    if (!started) {
        log::warn(kLogTarget, failure, {{"err", started.error()}, {"surface", surface}});
        return StepOutcome::Nothing;
    }
    return *started ? StepOutcome::Started : StepOutcome::Nothing;
}

StepOutcome step_chain(const framework::AppHandle& app, std::string_view surface, queue::Direction direction) {
    if (auto done = advance_episode(app, surface, direction)) return *done;
    if (auto done = advance_file(app, surface, direction)) return *done;
    if (auto done = advance_remote(app, surface, direction)) return *done;
    return step_queue(app, surface, direction);
}

}  // namespace

StepOutcome next(const framework::AppHandle& app, std::string_view surface) {
    return step_chain(app, surface, queue::Direction::Forward);
}

StepOutcome previous(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return StepOutcome::Nothing;
    if (position_ms(*ctx->engine) > kRestartThresholdMs) {
        if (auto restarted = restart_current(app); !restarted)
            log::warn(kLogTarget, surface_message(surface, "previous: restart failed"),
                      {{"err", restarted.error().to_string()}});
        return StepOutcome::Restarted;
    }
    return step_chain(app, surface, queue::Direction::Backward);
}

std::optional<StepOutcome> advance_episode(const framework::AppHandle& app, std::string_view surface,
                                           queue::Direction direction) {
    return advance_detached(app, &Collaborators::podcast, "episode player action: advance failed", surface, direction);
}

std::optional<StepOutcome> advance_file(const framework::AppHandle& app, std::string_view surface,
                                        queue::Direction direction) {
    return advance_detached(app, &Collaborators::files, "file player action: advance failed", surface, direction);
}

std::optional<StepOutcome> advance_remote(const framework::AppHandle& app, std::string_view surface,
                                          queue::Direction direction) {
    return advance_detached(app, &Collaborators::remote, "remote player action: advance failed", surface, direction);
}

StepOutcome step_queue(const framework::AppHandle& app, std::string_view surface, queue::Direction direction) {
    const auto ctx = context_of(app);
    if (!ctx) return StepOutcome::Nothing;
    audio::PlaybackState& playback = ctx->engine->state();
    const std::uint64_t intent = playback.take_intent();
    auto active = ctx->state->active_profile();
    if (!active) {
        log::warn(kLogTarget, "player action: no profile pool",
                  {{"err", active.error().to_string()}, {"surface", surface}});
        return StepOutcome::Nothing;
    }
    db::Pool& pool = *active->first;
    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    const Collaborators& others = *ctx->others;
    const auto action = ctx->engine->action_lock();

    std::optional<autoplay::Batch> batch;
    if (direction == queue::Direction::Forward && others.top_up) batch = others.top_up(pool, repeat, surface);
    const auto abandon = [&] {
        if (others.remove_abandoned_batch) others.remove_abandoned_batch(batch, pool);
    };

    auto target = queue::step_index(pool, direction, repeat);
    if (!target)
        log::warn(kLogTarget, "player action: advance failed",
                  {{"err", target.error().to_string()}, {"surface", surface}});
    if (!target || !*target) {
        abandon();
        return StepOutcome::Nothing;
    }
    if (!playback.claim_intent(intent)) {
        log::debug(kLogTarget, "step superseded by a newer selection", {{"surface", surface}});
        abandon();
        return StepOutcome::Nothing;
    }
    const auto& [position, entry] = **target;
    if (auto moved = queue::set_current_index(pool, position); !moved) {
        log::warn(kLogTarget, "player action: cursor write failed",
                  {{"err", moved.error().to_string()}, {"surface", surface}});
        abandon();
        return StepOutcome::Nothing;
    }
    start_entry(app, pool, entry, intent, active->second);
    return StepOutcome::Started;
}

StepOutcome jump_to(const framework::AppHandle& app, db::Pool& pool, std::int64_t position, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return StepOutcome::Nothing;
    audio::PlaybackState& playback = ctx->engine->state();
    const std::uint64_t intent = playback.take_intent();
    const auto action = ctx->engine->action_lock();

    const auto failed = [&](const AppError& e) {
        log::warn(kLogTarget, "player action: jump_to failed", {{"err", e.to_string()}, {"surface", surface}});
        return StepOutcome::Nothing;
    };
    auto count = queue::count_items(pool);
    if (!count) return failed(count.error());
    if (*count == 0) return StepOutcome::Nothing;
    const std::int64_t clamped = std::clamp<std::int64_t>(position, 0, *count - 1);
    auto entry = queue::track_at_position(pool, clamped);
    if (!entry) return failed(entry.error());
    if (!*entry) return StepOutcome::Nothing;

    if (!playback.claim_intent(intent)) {
        log::debug(kLogTarget, "jump superseded by a newer selection", {{"surface", surface}});
        return StepOutcome::Nothing;
    }
    if (auto moved = queue::set_current_index(pool, clamped); !moved) {
        log::warn(kLogTarget, "player action: cursor write failed",
                  {{"err", moved.error().to_string()}, {"surface", surface}});
        return StepOutcome::Nothing;
    }
    auto profile_id = ctx->state->active_profile_id();
    start_entry(app, pool, **entry, intent, profile_id.value_or(0));
    return StepOutcome::Started;
}

void start_entry(const framework::AppHandle& app, db::Pool& pool, const queue::QueueTrack& entry, std::uint64_t intent,
                 std::int64_t profile_id) {
    const auto ctx = context_of(app);
    if (!ctx) return;
    announce::announce_track_change(app, *ctx->state, entry, true, profile_id);
    player::emit_queue_changed(app);
    audio::AudioCmd::LoadAndPlay load;
    // A gain that cannot be read plays the entry without one rather than not at all.
    load.gain = player::load_track_gain(pool, entry.id).value_or(audio::TrackGain{});
    load.intent = intent;
    load.start_ms = 0;
    load.track_id = entry.id;
    load.path = entry.file_path;
    load.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.duration_ms, 0));
    load.source_type = std::string(kStepSourceType);
    (void)ctx->engine->send(std::move(load));
}

}  // namespace larkspin::player_actions
