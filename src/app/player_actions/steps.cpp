#include "app/player_actions/steps.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/audio/start_entry.hpp"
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
// The interface's next and previous report under the player commands' target.
constexpr std::string_view kStepCommandLogTarget = "larkspin_lib::commands::player::play";
constexpr std::string_view kQueueEmpty = "queue is empty";

std::string_view step_repeat_name(queue::RepeatMode repeat) {
    switch (repeat) {
        case queue::RepeatMode::Off: return "Off";
        case queue::RepeatMode::All: return "All";
        case queue::RepeatMode::One: return "One";
    }
    return "Off";
}

// Starts a library entry the step or jump moved the cursor to; the caller holds
// the action lock and has claimed `intent`.
tl::expected<void, AppError> start_entry(const framework::AppHandle& app, const queue::QueueTrack& entry,
                                         const audio::TrackGain& gain, std::uint64_t intent, std::int64_t profile_id) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    audio::EntryStart start;
    start.source_type = std::string(kStepSourceType);
    start.gain = gain;
    start.intent = intent;
    start.profile_id = profile_id;
    start.cursor_moved = true;
    auto sent = audio::start_entry(app, *ctx->state, entry, start,
                                   [&](audio::AudioCmd load) { return ctx->engine->send(std::move(load)); });
    if (!sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

// Who asked: the interface hears every failure as its answer; the control
// surfaces have nobody to answer, so each failure becomes their own log record.
enum class Caller : std::uint8_t { Interface, Surface };

// Where a step or jump failed, which names the record a surface writes.
enum class StepStage : std::uint8_t { Profile, Advance, Load, Empty, CursorWrite, Send, Episode, File, Remote };

struct StepFailure {
    StepStage stage = StepStage::Advance;
    AppError error;
};

using ChainResult = tl::expected<StepOutcome, StepFailure>;

tl::unexpected<StepFailure> failed_at(StepStage stage, AppError error) {
    return tl::unexpected(StepFailure{stage, std::move(error)});
}

// One detached queue's step under the skip's intent; none when that queue is not
// installed (the next one is tried). Its failure is the skip's failure.
std::optional<ChainResult> advance_detached(const DetachedQueue& q, StepStage stage, std::uint64_t intent,
                                            queue::StepDirection direction) {
    if (!q.active()) return std::nullopt;
    if (!q.step) return ChainResult(StepOutcome::Nothing);
    auto started = q.step(intent, direction);
    if (!started) return ChainResult(failed_at(stage, AppError::other(std::move(started.error()))));
    return ChainResult(*started ? StepOutcome::Started : StepOutcome::Nothing);
}

void log_step_superseded(Caller caller, queue::StepDirection direction, std::string_view surface) {
    if (caller == Caller::Surface) {
        log::debug(kLogTarget, "step superseded by a newer selection", {{"surface", surface}});
        return;
    }
    log::debug(kStepCommandLogTarget, direction == queue::StepDirection::Next
                               ? "next superseded by a newer selection; leaving the queue alone"
                               : "previous superseded by a newer selection; leaving the queue alone");
}

// The library queue's step. Forward steps first let auto-play top the queue up; a
// batch appended for a step that then does not start an entry is removed again.
ChainResult step_library_queue(const framework::AppHandle& app, const Context& ctx, std::string_view surface,
                               queue::StepDirection direction, std::uint64_t intent, Caller caller) {
    const bool forward = direction == queue::StepDirection::Next;
    // The interface's "player_next" reports where it went; a control surface's
    // step writes only its own records.
    const bool command_next = forward && caller == Caller::Interface;
    auto active = ctx.state->active_profile();
    if (!active) return failed_at(StepStage::Profile, active.error());
    db::Pool& pool = *active->first;
    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    const Collaborators& others = *ctx.others;
    const auto action = ctx.engine->action_lock();

    std::optional<autoplay::Batch> batch;
    if (forward && others.top_up) batch = others.top_up(pool, repeat, surface);
    const auto abandon = [&](auto result) {
        if (others.remove_abandoned_batch) others.remove_abandoned_batch(batch, pool);
        return ChainResult(std::move(result));
    };

    std::int64_t queue_len = 0;
    if (command_next) {
        auto count = queue::count_items(pool);
        if (!count) return abandon(failed_at(StepStage::Advance, count.error()));
        queue_len = *count;
    }
    auto target = queue::step_index(pool, direction, repeat);
    if (!target) return abandon(failed_at(StepStage::Advance, target.error()));
    if (!*target) {
        if (command_next)
            log::info(kStepCommandLogTarget, "player_next: queue exhausted, no-op",
                      {{"queue_len", queue_len}, {"repeat", step_repeat_name(repeat)}});
        return abandon(StepOutcome::Nothing);
    }
    const auto& [position, entry] = **target;
    if (command_next)
        log::info(kStepCommandLogTarget, "player_next advanced",
                  {{"next_track_id", entry.id},
                   {"next_title", entry.title},
                   {"queue_len", queue_len},
                   {"repeat", step_repeat_name(repeat)}});
    const audio::TrackGain gain = player::load_track_gain(pool, entry.id);

    if (!ctx.engine->state().commit_intent(intent)) {
        log_step_superseded(caller, direction, surface);
        return abandon(StepOutcome::Nothing);
    }
    if (auto moved = queue::set_current_index(pool, position); !moved)
        return abandon(failed_at(StepStage::CursorWrite, moved.error()));
    if (auto sent = start_entry(app, entry, gain, intent, active->second); !sent)
        return failed_at(StepStage::Send, sent.error());
    return StepOutcome::Started;
}

ChainResult step_chain(const framework::AppHandle& app, const Context& ctx, std::string_view surface,
                       queue::StepDirection direction, std::uint64_t intent, Caller caller) {
    const Collaborators& others = *ctx.others;
    const std::pair<const DetachedQueue*, StepStage> detached[] = {
        {&others.podcast, StepStage::Episode}, {&others.files, StepStage::File}, {&others.remote, StepStage::Remote}};
    for (const auto& [q, stage] : detached)
        if (auto done = advance_detached(*q, stage, intent, direction)) return std::move(*done);
    return step_library_queue(app, ctx, surface, direction, intent, caller);
}

// The jump's entry, clamped into the queue, started under the action lock.
ChainResult jump_chain(const framework::AppHandle& app, const Context& ctx, db::Pool& pool, std::int64_t position,
                       std::uint64_t intent, std::int64_t profile_id, std::string_view surface, Caller caller) {
    const auto action = ctx.engine->action_lock();
    auto found = queue::entry_at_clamped(pool, position);
    if (!found) return failed_at(StepStage::Load, found.error());
    if (!*found) return failed_at(StepStage::Empty, AppError::other(std::string(kQueueEmpty)));
    const std::int64_t clamped = (*found)->first;
    const queue::QueueTrack& entry = (*found)->second;
    const audio::TrackGain gain = player::load_track_gain(pool, entry.id);

    if (!ctx.engine->state().commit_intent(intent)) {
        if (caller == Caller::Surface)
            log::debug(kLogTarget, "jump superseded by a newer selection", {{"surface", surface}});
        else
            log::debug(kLogTarget, "jump superseded by a newer selection; leaving the queue alone");
        return StepOutcome::Nothing;
    }
    if (auto moved = queue::set_current_index(pool, clamped); !moved)
        return failed_at(StepStage::CursorWrite, moved.error());
    if (auto sent = start_entry(app, entry, gain, intent, profile_id); !sent)
        return failed_at(StepStage::Send, sent.error());
    return StepOutcome::Started;
}

StepResult answered(ChainResult result) {
    if (!result) return tl::unexpected(std::move(result.error().error));
    return *result;
}

std::string_view surface_record(StepStage stage) {
    switch (stage) {
        case StepStage::Profile: return "player action: no profile pool";
        case StepStage::Advance: return "player action: advance failed";
        case StepStage::Load: return "player action: jump_to failed";
        case StepStage::CursorWrite: return "player action: cursor write failed";
        case StepStage::Episode: return "episode player action: advance failed";
        case StepStage::File: return "file player action: advance failed";
        case StepStage::Remote: return "remote player action: advance failed";
        case StepStage::Empty:
        case StepStage::Send: break;
    }
    return {};
}

// A surface's outcome: a failure is logged under the record its stage names and
// changes nothing. An empty queue is no failure, and a load that could not be
// sent shows only in the engine's own state (the entry was already announced).
StepOutcome surface_outcome(ChainResult result, std::string_view surface) {
    if (result) return *result;
    const StepStage stage = result.error().stage;
    if (stage == StepStage::Send) return StepOutcome::Started;
    if (stage == StepStage::Empty) return StepOutcome::Nothing;
    log::warn(kLogTarget, surface_record(stage), {{"err", result.error().error.to_string()}, {"surface", surface}});
    return StepOutcome::Nothing;
}

ChainResult not_set_up_failure() { return failed_at(StepStage::Profile, not_set_up()); }

// One detached queue's step for a surface: none when that queue is not active;
// otherwise it takes its own intent and steps, a failure logged for the surface.
std::optional<StepOutcome> advance_surface_queue(const framework::AppHandle& app, std::string_view surface,
                                                 queue::StepDirection direction, DetachedQueue Collaborators::*queue,
                                                 StepStage stage) {
    const auto ctx = context_of(app);
    if (!ctx || !((*ctx->others).*queue).active()) return std::nullopt;
    const std::uint64_t intent = ctx->engine->state().new_intent();
    auto done = advance_detached((*ctx->others).*queue, stage, intent, direction);
    if (!done) return std::nullopt;
    return surface_outcome(std::move(*done), surface);
}

// A surface's skip: the first active detached queue, else the library queue.
StepOutcome surface_chain(const framework::AppHandle& app, std::string_view surface, queue::StepDirection direction) {
    if (auto done = advance_episode(app, surface, direction)) return *done;
    if (auto done = advance_file(app, surface, direction)) return *done;
    if (auto done = advance_remote(app, surface, direction)) return *done;
    return step_queue(app, surface, direction);
}

}  // namespace

StepResult try_next(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    const std::uint64_t intent = ctx->engine->state().new_intent();
    return answered(step_chain(app, *ctx, surface, queue::StepDirection::Next, intent, Caller::Interface));
}

StepResult try_previous(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    const std::uint64_t intent = ctx->engine->state().new_intent();
    // The restart acts on whatever plays, whichever queue is active; it needs no
    // lock and no claim because it does not change what plays.
    if (position_ms(*ctx->engine) > kRestartThresholdMs) {
        if (auto restarted = restart_current(app); !restarted) return tl::unexpected(restarted.error());
        return StepOutcome::Restarted;
    }
    return answered(step_chain(app, *ctx, surface, queue::StepDirection::Previous, intent, Caller::Interface));
}

std::optional<StepOutcome> advance_episode(const framework::AppHandle& app, std::string_view surface,
                                           queue::StepDirection direction) {
    return advance_surface_queue(app, surface, direction, &Collaborators::podcast, StepStage::Episode);
}

std::optional<StepOutcome> advance_file(const framework::AppHandle& app, std::string_view surface,
                                        queue::StepDirection direction) {
    return advance_surface_queue(app, surface, direction, &Collaborators::files, StepStage::File);
}

std::optional<StepOutcome> advance_remote(const framework::AppHandle& app, std::string_view surface,
                                          queue::StepDirection direction) {
    return advance_surface_queue(app, surface, direction, &Collaborators::remote, StepStage::Remote);
}

StepOutcome step_queue(const framework::AppHandle& app, std::string_view surface, queue::StepDirection direction) {
    const auto ctx = context_of(app);
    if (!ctx) return surface_outcome(not_set_up_failure(), surface);
    const std::uint64_t intent = ctx->engine->state().new_intent();
    return surface_outcome(step_library_queue(app, *ctx, surface, direction, intent, Caller::Surface), surface);
}

StepOutcome next(const framework::AppHandle& app, std::string_view surface) {
    return surface_chain(app, surface, queue::StepDirection::Next);
}

StepOutcome previous(const framework::AppHandle& app, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return surface_outcome(not_set_up_failure(), surface);
    // The surface asked to go back within this track: that is what it gets, even
    // when the seek failed, and nothing else is tried.
    if (position_ms(*ctx->engine) > kRestartThresholdMs) {
        if (auto restarted = restart_current(app); !restarted)
            log::warn(kLogTarget, surface_message(surface, "previous: restart failed"),
                      {{"err", restarted.error().to_string()}});
        return StepOutcome::Restarted;
    }
    return surface_chain(app, surface, queue::StepDirection::Previous);
}

StepOutcome jump_to(const framework::AppHandle& app, db::Pool& pool, std::int64_t position, std::string_view surface) {
    const auto ctx = context_of(app);
    if (!ctx) return surface_outcome(not_set_up_failure(), surface);
    const std::uint64_t intent = ctx->engine->state().new_intent();
    const std::int64_t profile_id = ctx->state->active_profile_id().value_or(0);
    return surface_outcome(jump_chain(app, *ctx, pool, position, intent, profile_id, surface, Caller::Surface),
                           surface);
}

StepResult try_jump_to(const framework::AppHandle& app, std::int64_t position) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    // Drawn before the profile and the lock are waited for, so jumps are ordered
    // by when they were asked for, not by who got the lock first.
    const std::uint64_t intent = ctx->engine->state().new_intent();
    auto active = ctx->state->active_profile();
    if (!active) return tl::unexpected(active.error());
    return answered(jump_chain(app, *ctx, *active->first, position, intent, active->second, "interface",
                               Caller::Interface));
}

}  // namespace larkspin::player_actions
