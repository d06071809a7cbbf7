/*
 * Picks what a play request starts when nothing is loaded, and sends that load to the engine.
 * resume_last takes the in-flight flag, draws an intent, then tries the parked load, the podcast
 * queue and the library in turn. The parked and library paths claim the intent under the action
 * lock before they touch the player, so an overtaken resume returns success without sending a
 * load.
 */
#include "app/player_actions/resume.hpp"

#include <algorithm>
#include <utility>

#include "app/audio/start_entry.hpp"
#include "app/player/track_gain.hpp"
#include "app/player_actions/context.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "core/audio/playback_state.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/output/position.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player_actions {
namespace {

constexpr std::string_view kResumeSourceType = "manual";

// Clears the in-flight flag on every way out, also when the task is dropped.
class ResumeFlagGuard {
public:
    // Expects the flag to be set already and only clears it. Build the guard after winning the
    // exchange; built earlier, a refused resume would clear the flag of the one still running.
    explicit ResumeFlagGuard(std::atomic<bool>& flag) : flag_(flag) {}
    ~ResumeFlagGuard() { flag_.store(false, std::memory_order_release); }
    ResumeFlagGuard(const ResumeFlagGuard&) = delete;
    ResumeFlagGuard& operator=(const ResumeFlagGuard&) = delete;

private:
    std::atomic<bool>& flag_;
};

std::optional<std::uint64_t> parked_duration_ms(const audio::DecoderLoad& load) { return load.duration_ms; }

tl::expected<void, AppError> sent_or_error(tl::expected<void, CoreError> sent) {
    if (!sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

tl::expected<void, AppError> resume_parked(audio::AudioEngine& engine, output::ParkedLoad parked,
                                           std::uint64_t intent) {
    const auto action = engine.action_lock();
    audio::PlaybackState& playback = engine.state();
    if (!playback.commit_intent(intent)) {
        log::debug(kLogTarget, "parked resume superseded by a newer playback intent; dropping it");
        return {};
    }
    // Cleared only after the claim, so an overtaken resume leaves the record alone. `parked` is
    // this call's own value and stays usable afterwards.
    engine.resume_records().clear_parked_load();
    const std::uint64_t start = parked_start_ms(parked);
    // Marked before the send, since marking later could overwrite a state the decoder wrote for
    // this very load. A failed send takes the mark back.
    const LoadingMark mark = mark_loading(playback);
    auto sent = engine.send(parked.load.into_command(intent, start));
    if (!sent) unmark_loading(playback, mark);
    return sent_or_error(std::move(sent));
}

tl::expected<void, AppError> resume_library(const framework::AppHandle& app, const Context& ctx,
                                            std::uint64_t intent) {
    auto active = ctx.state->active_profile();
    if (!active) return tl::unexpected(active.error());
    db::Pool& pool = *active->first;
    const std::int64_t profile_id = active->second;
    audio::PlaybackState& playback = ctx.engine->state();

    // Looked up before the action lock is taken, so these database reads hold up no other action;
    // the claim below catches a selection made meanwhile.
    auto target = library_resume_target(pool, playback, *ctx.others);
    if (!target) return tl::unexpected(target.error());
    if (!*target) return tl::unexpected(AppError::other(std::string(kNoResumePoint)));
    const audio::TrackGain gain = player::load_track_gain(pool, (*target)->track.id);

    const auto action = ctx.engine->action_lock();
    // Taken before the claim: the claim itself makes a seek recorded at rest stale.
    const auto rest = output::rest_key(playback);
    if (!playback.commit_intent(intent)) {
        log::debug(kLogTarget, "resume superseded by a newer playback intent; dropping it");
        return {};
    }
    std::uint64_t start = (*target)->position_ms;
    // A seek made at rest beats the found position: with a resume point at 60000 ms and a recorded
    // seek to 90000 ms the track starts at 90000, without the seek at 60000.
    if (auto sought = ctx.engine->resume_records().take_deferred_seek(playback, rest)) start = *sought;

    audio::EntryStart entry;
    entry.start_ms = start;
    entry.source_type = std::string(kResumeSourceType);
    entry.gain = gain;
    entry.intent = intent;
    entry.profile_id = profile_id;
    // The mark sits inside the callback, so a start that fails before it gets to send never moves
    // the state to loading.
    auto sent = audio::start_entry(app, *ctx.state, (*target)->track, entry, [&](audio::AudioCmd load) {
        const LoadingMark mark = mark_loading(playback);
        auto result = ctx.engine->send(std::move(load));
        if (!result) unmark_loading(playback, mark);
        return result;
    });
    return sent_or_error(std::move(sent));
}

}  // namespace

// With a duration of 200000 ms, a load parked at 199000 ms starts again at 0, but at 199000 when a
// seek put it there. An unknown duration keeps the parked position.
std::uint64_t parked_start_ms(const output::ParkedLoad& parked) {
    if (parked.seek_recorded) return parked.position_ms;
    const auto duration = parked_duration_ms(parked.load);
    if (duration && queue::within_resume_end_margin(parked.position_ms, *duration)) return 0;
    return parked.position_ms;
}

tl::expected<std::optional<queue::ResumePoint>, AppError> library_resume_target(db::Pool& pool,
                                                                                const audio::PlaybackState& state,
                                                                                const Collaborators& others) {
    const auto by_id = [&](std::int64_t id) -> tl::expected<std::optional<queue::QueueTrack>, AppError> {
        // Without an installed look-up an id reads as not found, not as a failure.
        if (!others.track_by_id) return std::optional<queue::QueueTrack>{};
        return others.track_by_id(pool, id);
    };
    return queue::resume_target(pool, state.clock_track_id.load(std::memory_order_acquire),
                                state.ended.load(std::memory_order_acquire), by_id);
}

tl::expected<void, AppError> resume_last(const framework::AppHandle& app) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    // Test and set are one atomic step: of two plays arriving together, one goes on and the other
    // returns before drawing an intent, so it cannot overtake the running resume.
    if (ctx->actions->resume_in_flight.exchange(true, std::memory_order_acq_rel)) {
        log::debug(kLogTarget, "resume already in flight; ignoring this play");
        return {};
    }
    const ResumeFlagGuard flag(ctx->actions->resume_in_flight);
    // Drawn before the podcast callback, the database and the lock can make this call wait, so a
    // selection made during those waits holds a larger intent and wins.
    const std::uint64_t intent = ctx->engine->state().new_intent();

    if (auto parked = ctx->engine->resume_records().parked_load(ctx->engine->state()))
        return resume_parked(*ctx->engine, std::move(*parked), intent);

    // The podcast gets the same intent. Its error ends the resume; a result other than Handled
    // falls through to the library.
    if (ctx->others->podcast.active() && ctx->others->resume_podcast) {
        auto podcast = ctx->others->resume_podcast(intent);
        if (!podcast) return tl::unexpected(podcast.error());
        if (*podcast == PodcastResume::Handled) return {};
    }
    return resume_library(app, *ctx, intent);
}

}  // namespace larkspin::player_actions
