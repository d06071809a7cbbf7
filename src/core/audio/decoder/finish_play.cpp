/*
 * Turns the outcome of a finished play into its last reports. Two shared flags are cleared first,
 * whatever the outcome; then a failure is announced with Idle, an interruption may be credited,
 * and a natural end draws a new intent for the analytics task. Idle is not announced for a natural
 * end.
 */
#include "core/audio/decoder/finish_play.hpp"

#include "core/audio/decoder/emit_state.hpp"
#include "core/logging/log.hpp"
#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::decoder {

void emit_error(const DecoderHost& host, std::string message, audio::PlayerErrorKind kind) {
    emit_event(host, audio::kPlayerErrorEvent, audio::player_event_json(audio::PlayerErrorEvent{std::move(message), kind}));
}

void finish_play(DecoderContext& ctx, const TrackOutcome& o, const std::optional<std::string>& label) {
    auto& s = ctx.shared;
    s.next_requested.store(false);
    s.mixing.store(false);
    switch (o.kind) {
        case TrackOutcome::Kind::Failed:
            // The released text is searched for anywhere in the error, so a message with words
            // added around it still stays silent; the log line and Idle come either way.
            log::warn(kLogTarget, "playback failed", {{"err", o.error.text}, {"source", label.value_or("")}});
            // A released network read ends the play on purpose: nothing to tell the user.
            if (o.error.text.find(playback::read_ahead::kReleasedText) == std::string::npos)
                emit_error(ctx.host, o.error.text, audio::failed_play_kind(o.error.text));
            emit_state(s, ctx.host, audio::PlayerState::Idle, s.clock_track_id.load());
            return;
        case TrackOutcome::Kind::Interrupted: {
            // 14999 ms earns no credit and 15000 ms does; a track id below 1 gets none however
            // long it played.
            const bool credit = o.listened_ms >= kCreditMs;
            log::info(kLogTarget, "play_track interrupted",
                      {{"finished_track_id", o.track_id}, {"listened_ms", o.listened_ms}, {"will_credit", credit}});
            if (o.track_id >= 1 && credit)
                ctx.analytics.send(audio::AnalyticsEvent::TrackListened{o.track_id, o.listened_ms, o.source_type,
                                                                         o.source_id});
            // The exchange reads and clears the flag in one step, so one request for Idle serves
            // one interruption.
            if (s.idle_after_interrupt.exchange(false))
                emit_state(s, ctx.host, audio::PlayerState::Idle, o.track_id);
            return;
        }
        case TrackOutcome::Kind::Ended: {
            const bool completed = audio::track_completed(o.duration_ms, o.listened_ms);
            log::info(kLogTarget, "play_track ended naturally",
                      {{"finished_track_id", o.track_id}, {"listened_ms", o.listened_ms}, {"completed", completed}});
            // fetch_add answers the old value, hence the + 1: a counter at 7 becomes 8 and the
            // event carries 8.
            const std::uint64_t intent = s.intent_counter.fetch_add(1) + 1;
            if (o.track_id < 1)
                ctx.analytics.send(audio::AnalyticsEvent::RemoteTrackEnded{o.track_id, intent});
            else
                ctx.analytics.send(audio::AnalyticsEvent::TrackEnded{o.track_id, completed, o.listened_ms, o.source_type,
                                                                      o.source_id, intent});
            return;
        }
    }
}

}  // namespace larkspin::decoder
