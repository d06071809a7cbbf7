/*
 * Carries one load from its announcement to the end of its play. The output is fitted first,
 * because the opener needs to know whether DoP is engaged; then the source is opened, the output
 * may be refitted to its rate, and the DoP or PCM loop runs. A failure to open or decode may leave
 * a fallback in the pending-command slot instead of being reported. Otherwise the load ends in an
 * error report, Idle or finish_play.
 */
#include "core/audio/decoder/load.hpp"

#include <cmath>
#include <any>

#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/finish_play.hpp"
#include "core/audio/decoder/play_dop.hpp"
#include "core/audio/decoder/play_track.hpp"
#include "core/audio/decoder/support.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/source_opener.hpp"
#include "core/logging/log.hpp"

namespace larkspin::decoder {
namespace {

using audio::PlayerErrorKind;
using audio::PlayerState;

void fail_to_idle(DecoderContext& ctx, std::int64_t track_id, std::string message, PlayerErrorKind kind) {
    emit_error(ctx.host, std::move(message), kind);
    emit_state(ctx.shared, ctx.host, PlayerState::Idle, track_id);
}

// The output switch for a request; the new producer is installed on success.
// Answers whether the output carries DoP now (never without an engine).
tl::expected<bool, std::string> switch_output(DecoderContext& ctx, std::optional<StreamFormat> request) {
    if (!ctx.host.output) return false;
    // `request` is this function's own copy, so what the switch overwrites in it doesn't reach the
    // caller.
    auto outcome = ctx.host.output->switch_for_stream(request);
    if (!outcome) return tl::unexpected(std::string(kSwitchFailedPrefix) + outcome.error());
    // Without a new producer the ring in use stays; with one, later writes must go through
    // ctx.producer, as the old end is gone.
    if (outcome->producer) control::swap_producer(ctx.producer, std::move(*outcome->producer));
    return outcome->dop_engaged;
}

void publish_now_playing(const DecoderHost& host, const audio::RadioMetadata& record) {
    if (host.events) host.events->publish_now_playing(record);
}

}  // namespace

// The order matters: Loading is announced before the flush, which may take up to 500 ms, and the
// clock restarts after it, so that the previous track's queued samples are dealt with before the
// new position counts.
void announce_load(DecoderContext& ctx, std::int64_t track_id, std::uint64_t start_ms, bool clear_radio) {
    auto& s = ctx.shared;
    s.loop_a_ms.store(0);
    s.loop_b_ms.store(0);
    if (clear_radio && ctx.host.events) ctx.host.events->clear_now_playing();
    emit_state(s, ctx.host, PlayerState::Loading, track_id);
    s.paused.store(false);
    control::flush_ring(ctx.producer, s);
    audio::ClockStart start = audio::ClockStart::at(start_ms);
    start.track_id = track_id;
    start.new_epoch = false;
    s.restart_clock(start);
}

namespace {

void end_episode_speed(DecoderContext& ctx) {
    // The call answers the speed in force until now; the restored one is read from `speed`
    // afterwards.
    const float before = ctx.shared.end_episode_speed();
    emit_speed_change(ctx.host, before, ctx.shared.speed.load());
}

// An exclusive output told to match the source's rate reopens at the rate the
// opened track declares; a DoP stream has fixed the rate already.
tl::expected<void, std::string> follow_source_rate(DecoderContext& ctx, const audio::SourceOpener& opener,
                                                   const playback::PlaybackStream& stream, bool dop_engaged) {
    // A stream that declares no rate counts as 0, which leaves the output as it is.
    const std::uint32_t rate = stream.sample_rate().value_or(0);
    if (dop_engaged || !opener.follows_source_rate() || !ctx.shared.match_source_rate.load() || rate == 0 ||
        !ctx.host.output || !ctx.host.output->exclusive_engaged())
        return {};
    StreamFormat format;
    format.rate = rate;
    auto refitted = switch_output(ctx, format);
    if (!refitted) return tl::unexpected(std::move(refitted.error()));
    return {};
}

// The player's speed gives way to the source's own while it plays.
bool begin_own_speed(DecoderContext& ctx, const audio::LoadInfo& info) {
    // The answer tells load_and_play whether there is a speed to undo at the end.
    if (!info.own_speed) return false;
    const float before = ctx.shared.begin_episode_speed(*info.own_speed);
    emit_speed_change(ctx.host, before, ctx.shared.speed.load());
    return true;
}

void report_open_failure(DecoderContext& ctx, const audio::LoadInfo& info, const audio::SourceFailure& failure) {
    // A command already waiting in the channel means the user may have moved on; some failures are
    // then kept quiet. Idle still follows, or the player would stay in Loading.
    const bool overtaken = !ctx.commands.empty();
    if (!failure.silent && !(failure.silent_when_overtaken && overtaken))
        emit_error(ctx.host, failure.message, failure.kind);
    emit_state(ctx.shared, ctx.host, PlayerState::Idle, info.track_id);
}

// Hands the opener's other way to the track to the command loop; false when it has none.
bool take_fallback(DecoderContext& ctx, const audio::AudioCmd::Load& cmd, audio::SourceOpener::FailedStep step) {
    auto next = cmd.opener->fallback(cmd.info, cmd.intent, step);
    if (!next) return false;
    // Replaces what the slot holds. After a play this happens only for a Failed outcome, so a
    // Shutdown parked by finish_on_shutdown, which answers Interrupted, is not lost.
    ctx.pending = std::move(*next);
    return true;
}

void play_opened(DecoderContext& ctx, const audio::AudioCmd::Load& cmd, audio::OpenedSource opened, bool dop_engaged) {
    const audio::LoadInfo& load = cmd.info;
    const audio::SourceOpener& opener = *cmd.opener;
    TrackInfo info{load.track_id, load.duration_ms, load.source_type, load.source_id, load.gain, load.log_label,
                   {}, cmd.opener};
    // Only an unknown duration is filled in: a load with 0 and a stream of 180000 ms plays, and is
    // published again, with 180000, while a load that names its duration keeps it.
    if (info.duration_ms == 0 && opener.learns_duration() && opened.stream.duration_ms()) {
        info.duration_ms = *opened.stream.duration_ms();
        audio::LoadInfo learned = load;
        learned.duration_ms = info.duration_ms;
        if (auto record = opener.now_playing_with_duration(learned)) publish_now_playing(ctx.host, *record);
    }
    // Copied out now because `info` is moved into the track below.
    const std::uint64_t duration_ms = info.duration_ms;
    // Whatever the stream reads from lives exactly as long as the play.
    const std::any keep_alive = std::move(opened.keep_alive);
    OpenTrack track{std::move(opened.stream), std::move(info)};
    const TrackOutcome outcome =
        dop_engaged ? play_dop(ctx, std::move(track), load.start_ms) : play_track(ctx, std::move(track), load.start_ms);
    // Sent before the fallback is tried, so leaving is reported even when another attempt follows;
    // the position is read before that attempt restarts the clock.
    if (opener.reports_leaving())
        ctx.analytics.send(audio::AnalyticsEvent::EpisodeLeft{cmd.opener, ctx.shared.position_ms(), duration_ms,
                                                             outcome.kind == TrackOutcome::Kind::Ended});
    // The opener says in its own words why its fallback plays.
    if (outcome.kind == TrackOutcome::Kind::Failed && take_fallback(ctx, cmd, audio::SourceOpener::FailedStep::Decode))
        return;
    // Reached only when no fallback took over, so a failed first attempt shows neither an error
    // nor Idle.
    finish_play(ctx, outcome, opener.reports_end() ? std::optional<std::string>(load.log_label) : std::nullopt);
}

}  // namespace

void load_and_play(DecoderContext& ctx, const audio::AudioCmd::Load& cmd) {
    // Leaves before anything is announced, so the player's state stays untouched.
    if (!cmd.opener) return;
    const audio::LoadInfo& info = cmd.info;
    const audio::SourceOpener& opener = *cmd.opener;
    opener.log_picked_up(info);
    announce_load(ctx, info.track_id, info.start_ms, opener.clears_now_playing());

    auto fitted = switch_output(ctx, opener.stream_format(info, ctx.shared.dsd_dop.load()));
    if (!fitted) {
        opener.log_no_output(info, fitted.error());
        fail_to_idle(ctx, info.track_id, fitted.error(), PlayerErrorKind::TrackFailed);
        return;
    }
    // Loading has been announced by now, so a refusal must go through the failure report to get
    // back to Idle.
    if (const auto refused = opener.refusal(info)) {
        report_open_failure(ctx, info, *refused);
        return;
    }
    if (auto record = opener.now_playing(info)) publish_now_playing(ctx.host, *record);
    // Taken after the early returns above, which therefore have no speed to undo; every branch
    // below runs on to the end of the function.
    const bool own_speed = begin_own_speed(ctx, info);

    auto opened = opener.open(info, audio::OpenSettings{ctx.shared.dsd_precision.load(), *fitted});
    if (!opened) {
        // The opener has logged the failure in its own words.
        if (!take_fallback(ctx, cmd, audio::SourceOpener::FailedStep::Open)) report_open_failure(ctx, info, opened.error());
    } else if (auto refitted = follow_source_rate(ctx, opener, opened->stream, *fitted); !refitted) {
        opener.log_no_output(info, refitted.error());
        fail_to_idle(ctx, info.track_id, refitted.error(), PlayerErrorKind::TrackFailed);
    } else {
        play_opened(ctx, cmd, std::move(*opened), *fitted);
    }
    // A fallback left in the slot starts only after this, and so begins from the player's own
    // speed.
    if (own_speed) end_episode_speed(ctx);
}

}  // namespace larkspin::decoder
