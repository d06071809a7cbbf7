/*
 * Reacts to the events of audio playback: it records plays, moves the queue on, and prepares the
 * next track and the automix cue. handle_event first serves the events that need no profile, then
 * resolves the active profile's pool once and dispatches the rest. Handlers that step or extend
 * the profile's queue do so under the engine's action lock, and intents tell them whether a newer
 * selection has overtaken the event. A missing engine is not an error: work that depends on it is
 * skipped.
 */
#include "app/audio/analytics/handle_event.hpp"

#include <algorithm>
#include <mutex>

#include "app/audio/next_track/requests.hpp"
#include "app/audio/analytics/record_play.hpp"
#include "app/audio/sources/episode.hpp"
#include "app/audio/start_entry.hpp"
#include "app/audio/next_track/arm_next.hpp"
#include "app/audio/next_track/lookups.hpp"
#include "app/player/announce.hpp"
#include "app/player/track_gain.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "core/base/overloaded.hpp"

namespace larkspin::analytics {
namespace {

using audio::AnalyticsEvent;
using Result = tl::expected<void, std::string>;

constexpr std::string_view kRadio = "radio";
constexpr std::string_view kManual = "manual";
constexpr std::string_view kEntrySource = "SELECT source_type FROM queue_item WHERE position = ?";
// The cue is stored this far ahead of the mix-out point so the decoder can prepare.
constexpr std::uint64_t kCueLeadMs = 2000;

std::shared_ptr<audio::AudioEngine> engine_of(const TaskContext& ctx) {
    return ctx.app.state ? ctx.app.state->try_get<audio::AudioEngine>() : nullptr;
}

std::shared_ptr<AppState> app_state_of(const TaskContext& ctx) {
    return ctx.app.state ? ctx.app.state->try_get<AppState>() : nullptr;
}

// Starts the next queue entry after a track has ended. The order matters: top up, find the step,
// commit the intent, and only then move the cursor and load the track. An advance that is
// superseded or finds no next entry leaves the cursor where it was and takes back the entries it
// had added.
Result auto_advance(const AnalyticsEvent::TrackEnded& ended, db::Pool& pool, std::int64_t profile_id,
                    const AppState& state, const TaskContext& ctx) {
    const auto engine = engine_of(ctx);
    if (!engine) {
        log::debug(kLogTarget, "auto-advance with no engine in state; skipping it");
        return {};
    }
    audio::PlaybackState& playback = engine->state();
    // The exchange reads and clears the flag in one step, so one armed timer stops exactly one
    // advance. The queue is not touched in that case.
    if (playback.pause_after_track.exchange(false, std::memory_order_acq_rel)) {
        log::info(kLogTarget, "sleep-timer end-of-track armed: skipping auto-advance");
        return {};
    }
    // Held until the function returns, so the step that is looked up below is still the right one
    // when the cursor moves and the load is sent.
    const auto action = engine->action_lock();

    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    // Runs before the step is looked up so that freshly added entries can be the next one. The
    // batch is kept because each early exit below has to remove it again.
    const auto batch = autoplay::top_up(pool, repeat, "auto-advance");
    auto step = queue::step_index(pool, queue::StepDirection::Next, repeat);
    if (!step) {
        autoplay::remove_abandoned_batch(batch, pool);
        return tl::unexpected("advance: " + step.error().to_string());
    }
    // No next entry is a normal end of the queue and not a failure.
    if (!*step) {
        autoplay::remove_abandoned_batch(batch, pool);
        return {};
    }
    auto& [index, track] = **step;
    const audio::TrackGain gain = player::load_track_gain(pool, track.id);

    // From here on the advance counts as the current selection. Committing before the cursor moves
    // keeps a late advance from shifting a queue position the user has just chosen.
    if (!playback.commit_intent(ended.intent)) {
        log::debug(kLogTarget, "auto-advance superseded by a newer selection");
        autoplay::remove_abandoned_batch(batch, pool);
        return {};
    }
    PlaySource source = advance_source(pool, index, batch, PlaySource{ended.source_type, ended.source_id});

    if (auto moved = queue::set_current_index(pool, index); !moved) {
        autoplay::remove_abandoned_batch(batch, pool);
        return tl::unexpected("cursor: " + moved.error().to_string());
    }
    audio::EntryStart start;
    start.source_type = std::move(source.first);
    start.source_id = source.second;
    start.gain = gain;
    // The load carries the same intent that was committed above, which ties it to this selection.
    start.intent = ended.intent;
    start.profile_id = profile_id;
    start.cursor_moved = true;
    audio::start_entry(ctx.app, state, track, start,
                       [&](audio::AudioCmd load) { send_to_decoder(ctx.decoder, std::move(load)); });
    return {};
}

// The decoder moved on to the track it had armed; the queue follows by one step,
// onto that track. Under the action lock, so no player action steps at the same
// time, and only while no player action has chosen what plays since the two
// tracks' load: one that has moved the queue itself and loads its own track.
Result advance_after_crossfade(const AnalyticsEvent::CrossfadeStarted& e, db::Pool& pool, std::int64_t profile_id,
                               const AppState& state, const TaskContext& ctx) {
    // Recorded before the engine and the intent are checked, so the finished track's play is
    // passed on even when the queue does not follow. It is always passed as completed.
    record_play(pool, e.finished_track_id, e.finished_listened_ms, true, e.finished_source_type,
                e.finished_source_id);
    const auto engine = engine_of(ctx);
    if (!engine) return {};
    const auto action = engine->action_lock();
    // Tested under the lock, since a selection made while this handler waited for the lock must
    // count as well.
    if (engine->state().overtaken(e.intent)) {
        log::debug(kLogTarget, "hand-over overtaken by a newer selection; the queue stays",
                   {{"finished_track_id", e.finished_track_id}, {"next_track_id", e.next_track_id}});
        return {};
    }
    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    auto step = queue::step_index(pool, queue::StepDirection::Next, repeat);
    if (!step) return tl::unexpected("advance after crossfade: " + step.error().to_string());
    if (!*step) return {};
    // A queue edited since the next track was armed leads elsewhere now; the
    // cursor stays rather than name a track that does not play.
    if ((*step)->second.id != e.next_track_id) {
        log::debug(kLogTarget, "hand-over into a track the queue no longer leads to; the queue stays",
                   {{"next_track_id", e.next_track_id}, {"queue_next_id", (*step)->second.id}});
        return {};
    }
    if (auto moved = queue::set_current_index(pool, (*step)->first); !moved)
        return tl::unexpected("advance after crossfade: " + moved.error().to_string());
    // The decoder is already playing this track, so nothing is loaded here: the change is
    // announced, the following track is requested and listeners are told that the queue changed.
    announce::announce_track_change(ctx.app, state, (*step)->second, true, profile_id);
    next_track::request_prefetch(ctx.app);
    player::emit_queue_changed(ctx.app);
    return {};
}

// Publishes the cue for one track, or withdraws it when the track has no stored beats or the
// service gives no answer.
Result automix_cue(const AnalyticsEvent::AutoMixCue& e, db::Pool& pool, const TaskContext& ctx) {
    const auto engine = engine_of(ctx);
    if (!engine) return {};
    audio::PlaybackState& playback = engine->state();
    if (const auto beats = next_track::load_beats(pool, e.track_id)) {
        const auto cue = ctx.services.automix_remaining_ms(*beats, e.duration_ms,
                                                           playback.crossfade_ms.load(std::memory_order_relaxed));
        if (cue) {
            // An answer of 181000 ms is stored as 179000. One of 1500 ms is stored as 0, as the
            // unsigned subtraction would otherwise wrap round to a huge number.
            playback.automix_cue_ms.store(*cue > kCueLeadMs ? *cue - kCueLeadMs : 0, std::memory_order_release);
            // The id is stored after the time, both with release order, so a reader that acquires
            // this new id also sees the time stored for it.
            playback.automix_cue_track_id.store(e.track_id, std::memory_order_release);
            return {};
        }
    }
    // Clears the cue only while it still names this track: with track 7 in the event and 9 in the
    // field, the cue of track 9 stays.
    std::int64_t expected = e.track_id;
    playback.automix_cue_track_id.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    return {};
}

Result prefetch_next(db::Pool& pool, const TaskContext& ctx) {
    const auto engine = engine_of(ctx);
    if (!engine) return {};
    audio::PlaybackState& playback = engine->state();
    // Without a track id of at least 1 on the clock, nothing is added to the queue and nothing is
    // armed.
    if (playback.clock_track_id.load(std::memory_order_acquire) < 1) return {};
    const auto action = engine->action_lock();
    const queue::RepeatMode repeat = queue::load_repeat_mode(pool);
    // Entries added here stay in the queue even if arming fails afterwards, unlike those of
    // auto_advance, so the change is announced straight away.
    if (autoplay::top_up(pool, repeat, "prefetch")) player::emit_queue_changed(ctx.app);
    if (auto armed = next_track::arm_next(pool, playback, repeat, ctx.decoder); !armed)
        return tl::unexpected("next track: " + armed.error().to_string());
    return {};
}

// Passes the end of a track to the detached queue that is active. The queues are asked in the
// order podcast, external files, remote, and the first active one takes the event alone.
Result detached_advance(const AnalyticsEvent::RemoteTrackEnded& e, const TaskContext& ctx) {
    if (const auto engine = engine_of(ctx)) {
        // Uses up the same flag as auto_advance; without an engine there is no flag to look at and
        // the advance goes ahead.
        if (engine->state().pause_after_track.exchange(false, std::memory_order_acq_rel)) {
            log::info(kLogTarget, "sleep-timer end-of-track armed: skipping the auto-advance");
            return {};
        }
    }
    struct Step {
        const DetachedQueue& queue;
        std::string_view failure;
    };
    const Step steps[] = {{ctx.services.podcast, "episode auto-advance failed"},
                          {ctx.services.external_files, "file auto-advance failed"},
                          {ctx.services.remote, "remote auto-advance failed"}};
    for (const auto& step : steps) {
        if (!step.queue.is_active()) continue;
        // A failed advance is logged and not returned, and the next queue in the list is not tried
        // in its place.
        if (auto done = step.queue.advance(e.intent); !done) log::warn(kLogTarget, step.failure, {{"err", done.error()}});
        return {};
    }
    return {};
}

}  // namespace

// The result of the send is discarded, so callers do not learn whether the decoder took the
// command.
void send_to_decoder(const audio::CommandSender& decoder, audio::AudioCmd cmd) { (void)decoder.send(std::move(cmd)); }

// Chooses the source to record for the entry that starts next. Normally it inherits the source of
// the track that ended, but "radio" must not spread to entries that did not come from it, nor be
// lost while a radio source plays on.
PlaySource advance_source(db::Pool& pool, std::int64_t index, const std::optional<autoplay::Batch>& batch,
                          PlaySource ended) {
    // An entry that the top-up has just added belongs to no source the user picked, so it counts
    // as "manual" even after a radio track.
    if (batch && batch->contains(index)) return {std::string(kManual), std::nullopt};
    // Answered before the query, so a radio source carries on whatever the queue entry says.
    if (ended.first == kRadio) return ended;
    // A failed read keeps the ended track's source; it is not worth a log line.
    auto entry_source = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kEntrySource, index);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            return (*stmt)->column_text(0);
        });
    // A radio entry reached from a source other than radio has no radio id to go with it, so it is
    // recorded as "manual" with no id. A missing row or a NULL source falls through to the ended
    // track's source.
    if (entry_source && *entry_source && **entry_source == kRadio) return {std::string(kManual), std::nullopt};
    return ended;
}

Result handle_event(const AnalyticsEvent& event, const TaskContext& ctx) {
    // Answered ahead of the profile lookup, so whoever waits on the signal is woken even when no
    // profile can be opened.
    if (const auto* flush = event.as<AnalyticsEvent::Flush>()) {
        flush->signal.notify();
        return {};
    }
    if (const auto* remote = event.as<AnalyticsEvent::RemoteTrackEnded>()) return detached_advance(*remote, ctx);
    if (const auto* left = event.as<AnalyticsEvent::EpisodeLeft>()) {
        // An opener that is not an episode is ignored. The position is saved under the profile
        // stored with the episode, which need not be the one active now.
        if (const auto* episode = audio::episode_of(left->opener))
            ctx.services.save_episode_position(episode->episode().profile_id, episode->episode().home,
                                               left->position_ms, left->duration_ms, left->finished);
        return {};
    }

    const auto state = app_state_of(ctx);
    if (!state) return tl::unexpected(std::string("profile pool: no application state"));
    auto active = state->active_profile();
    if (!active) return tl::unexpected("profile pool: " + active.error().to_string());
    // `pool` refers to the object reached through `active`, so `active` has to stay in scope until
    // the visit is done.
    db::Pool& pool = *active->first;
    const std::int64_t profile_id = active->second;

    return std::visit(
        Overloaded{
            [&](const AnalyticsEvent::TrackListened& e) -> Result {
                // Recorded as not completed, and the queue does not advance.
                record_play(pool, e.track_id, e.listened_ms, false, e.source_type, e.source_id);
                return {};
            },
            [&](const AnalyticsEvent::TrackEnded& e) -> Result {
                // The play is recorded first, so a failed or skipped advance does not cost the
                // track its entry.
                record_play(pool, e.track_id, e.listened_ms, e.completed, e.source_type, e.source_id);
                return auto_advance(e, pool, profile_id, *state, ctx);
            },
            [&](const AnalyticsEvent::CrossfadeStarted& e) -> Result {
                return advance_after_crossfade(e, pool, profile_id, *state, ctx);
            },
            [&](const AnalyticsEvent::AutoMixCue& e) -> Result { return automix_cue(e, pool, ctx); },
            [&](const AnalyticsEvent::PrefetchNext&) -> Result { return prefetch_next(pool, ctx); },
            // Handled above.
            [&](const auto&) -> Result { return {}; },
        },
        event.value);
}

}  // namespace larkspin::analytics
