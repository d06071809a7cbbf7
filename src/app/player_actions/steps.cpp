#include "app/player_actions/steps.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/audio/next_track/requests.hpp"
#include "app/player/announce.hpp"
#include "app/player/track_gain.hpp"
#include "app/player_actions/context.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/transport.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player_actions {
namespace {

constexpr std::string_view kStepSourceType = "manual";

std::string_view step_repeat_name(queue::RepeatMode repeat) {
    switch (repeat) {
        case queue::RepeatMode::Off: return "Off";
        case queue::RepeatMode::All: return "All";
        case queue::RepeatMode::One: return "One";
    }
    return "Off";
}

// One detached queue's step under the skip's intent; none when that queue is not
// installed (the next one is tried). Its failure is the skip's failure.
std::optional<StepResult> step_detached(const DetachedQueue& q, std::uint64_t intent, queue::Direction direction) {
    if (!q.active()) return std::nullopt;
    if (!q.step) return StepResult(StepOutcome::Nothing);
    auto started = q.step(intent, direction);
    if (!started) return StepResult(tl::unexpected(AppError::other(std::move(started.error()))));
    return StepResult(*started ? StepOutcome::Started : StepOutcome::Nothing);
}

// The library queue's step. Forward steps first let auto-play top the queue up; a
// batch appended for a step that then does not start an entry is removed again.
StepResult step_library(const framework::AppHandle& app, const Context& ctx, std::string_view surface,
                        queue::Direction direction, std::uint64_t intent) {
    const bool forward = direction == queue::Direction::Forward;
    auto active = ctx.state->active_profile();
    if (!active) return tl::unexpected(active.error());
    db::Pool& pool = *active->first;
    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    const Collaborators& others = *ctx.others;
    const auto action = ctx.engine->action_lock();

    std::optional<autoplay::Batch> batch;
    if (forward && others.top_up) batch = others.top_up(pool, repeat, surface);
    const auto abandon = [&](auto result) {
        if (others.remove_abandoned_batch) others.remove_abandoned_batch(batch, pool);
        return result;
    };

    std::int64_t queue_len = 0;
    if (forward) {
        auto count = queue::count_items(pool);
        if (!count) return abandon(StepResult(tl::unexpected(count.error())));
        queue_len = *count;
    }
    auto target = queue::step_index(pool, direction, repeat);
    if (!target) return abandon(StepResult(tl::unexpected(target.error())));
    if (!*target) {
        if (forward)
            log::info(kLogTarget, "player_next: queue exhausted, no-op",
                      {{"queue_len", queue_len}, {"repeat", step_repeat_name(repeat)}});
        return abandon(StepResult(StepOutcome::Nothing));
    }
    const auto& [position, entry] = **target;
    if (forward)
        log::info(kLogTarget, "player_next advanced",
                  {{"next_track_id", entry.id},
                   {"next_title", entry.title},
                   {"queue_len", queue_len},
                   {"repeat", step_repeat_name(repeat)}});
    // A gain that cannot be read plays the entry without one rather than not at all.
    const audio::TrackGain gain = player::load_track_gain(pool, entry.id).value_or(audio::TrackGain{});

    if (!ctx.engine->state().claim_intent(intent)) {
        log::debug(kLogTarget, forward ? "next superseded by a newer selection; leaving the queue alone"
                                       : "previous superseded by a newer selection; leaving the queue alone");
        return abandon(StepResult(StepOutcome::Nothing));
    }
    if (auto moved = queue::set_current_index(pool, position); !moved)
        return abandon(StepResult(tl::unexpected(moved.error())));
    if (auto sent = start_entry(app, entry, gain, intent, active->second); !sent) return tl::unexpected(sent.error());
    return StepOutcome::Started;
}

StepResult step_chain(const framework::AppHandle& app, const Context& ctx, std::string_view surface,
                      queue::Direction direction, std::uint64_t intent) {
    const Collaborators& others = *ctx.others;
    for (const DetachedQueue* q : {&others.podcast, &others.files, &others.remote})
        if (auto done = step_detached(*q, intent, direction)) return std::move(*done);
    return step_library(app, ctx, surface, direction, intent);
}

StepOutcome logged_outcome(StepResult result, std::string_view surface, std::string_view text) {
    if (result) return *result;
    log::warn(kLogTarget, surface_message(surface, text), {{"err", result.error().to_string()}});
    return StepOutcome::Nothing;
}

}  // namespace

StepResult try_next(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    const std::uint64_t intent = ctx->engine->state().take_intent();
    return step_chain(app, *ctx, surface, queue::Direction::Forward, intent);
}

StepResult try_previous(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    const std::uint64_t intent = ctx->engine->state().take_intent();
    // The restart acts on whatever plays, whichever queue is active; it needs no
    // lock and no claim because it does not change what plays.
    if (position_ms(*ctx->engine) > kRestartThresholdMs) {
        if (auto restarted = restart_current(app); !restarted) return tl::unexpected(restarted.error());
        return StepOutcome::Restarted;
    }
    return step_chain(app, *ctx, surface, queue::Direction::Backward, intent);
}

StepOutcome next(const framework::AppHandle& app, std::string_view surface) {
    return logged_outcome(try_next(app, surface), surface, "next: failed");
}

StepOutcome previous(const framework::AppHandle& app, std::string_view surface) {
    return logged_outcome(try_previous(app, surface), surface, "previous: failed");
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
    const audio::TrackGain gain = player::load_track_gain(pool, (*entry)->id).value_or(audio::TrackGain{});

    if (!playback.claim_intent(intent)) {
        log::debug(kLogTarget, "jump superseded by a newer selection", {{"surface", surface}});
        return StepOutcome::Nothing;
    }
    if (auto moved = queue::set_current_index(pool, clamped); !moved) return failed(moved.error());
    auto profile_id = ctx->state->active_profile_id();
    if (auto sent = start_entry(app, **entry, gain, intent, profile_id.value_or(0)); !sent) failed(sent.error());
    return StepOutcome::Started;
}

tl::expected<void, AppError> start_entry(const framework::AppHandle& app, const queue::QueueTrack& entry,
                                         const audio::TrackGain& gain, std::uint64_t intent,
                                         std::int64_t profile_id) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    announce::announce_track_change(app, *ctx->state, entry, true, profile_id);
    next_track::request_prefetch(app);
    player::emit_queue_changed(app);
    audio::AudioCmd::LoadAndPlay load;
    load.gain = gain;
    load.intent = intent;
    load.start_ms = 0;
    load.track_id = entry.id;
    load.path = entry.file_path;
    load.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.duration_ms, 0));
    load.source_type = std::string(kStepSourceType);
    if (auto sent = ctx->engine->send(std::move(load)); !sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

}  // namespace larkspin::player_actions
