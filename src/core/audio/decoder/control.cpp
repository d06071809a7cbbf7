/*
 * Handles the commands that reach the decoder thread while a track is playing, and holds the
 * helpers for loads, flushing, seeking, shutdown and the prepared next track. poll_commands starts
 * in free_part, which drains the queue without waiting; a Pause moves it to paused_part, which
 * blocks until a command ends the pause. Both parts pass each command through common first and
 * answer only Pause, Resume, Seek, Stop and Unload themselves. The ControlCode returned tells the
 * caller what to do with the track, while a newer load travels in ctx.pending. Settings and
 * transition data go into the shared playback state.
 */
#include "core/audio/decoder/control.hpp"

#include <chrono>
#include <cmath>
#include <system_error>

#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/settings.hpp"
#include "core/audio/decoder/test_tone_run.hpp"
#include "core/audio/source_opener.hpp"
#include "core/logging/log.hpp"

namespace larkspin::control {
namespace {

using audio::AudioCmd;
using decoder::kLogTarget;

// Bounds the wait in flush_ring, so an output that stops calling back cannot hold the decoder
// thread for longer.
constexpr auto kFlushLimit = std::chrono::milliseconds(500);

// Zero ids mean that no automix is armed. The fade times are left as they are, since
// apply_next_track writes them anew before it sets the ids.
void clear_transition_fields(audio::PlaybackState& s) {
    s.album_continuation.store(false);
    s.pending_transition_ms.store(0);
    s.automix_after_track_id.store(0);
    s.automix_next_track_id.store(0);
}

// Stop ends the track and leaves idle to the end-of-play report.
ControlResult stop(DecoderContext& ctx) {
    ctx.shared.paused.store(false);
    flush_ring(ctx.producer, ctx.shared);
    // Sets Stop apart from Unload and a swapped producer, which also return EndTrack but leave
    // this flag alone.
    ctx.shared.idle_after_interrupt.store(true);
    return {ControlCode::EndTrack, 0};
}

// Handles what both parts of the poll treat alike; none when the command is one
// of those that each part answers itself.
std::optional<ControlResult> common(DecoderContext& ctx, AudioCmd& cmd, std::int64_t track_id,
                                    decoder::PendingNext& pending_next) {
    if (audio::is_load(cmd)) {
        // A superseded load is swallowed here before anything changes: the track goes on, and a
        // paused one stays paused.
        if (!admit_load(cmd, ctx.shared)) return ControlResult{};
        ctx.shared.paused.store(false);
        // The load is not run here. It is parked for the command loop, and NewerLoad makes the
        // caller leave the current track first.
        ctx.pending = std::move(cmd);
        return ControlResult{ControlCode::NewerLoad, 0};
    }
    if (const auto* c = cmd.as<AudioCmd::SetSpeed>()) {
        // While a track plays only what is no number is ignored; an infinite
        // speed is clamped like any other. No event: the interface learns the
        // speed from the setter ("player_set_speed" answers what it set) and
        // the getter ("player_get_speed"), so an event would only say again
        // what the caller already holds (only an episode's own speed is
        // announced).
        if (!std::isnan(c->speed)) ctx.shared.set_speed_rebased(c->speed);
        return ControlResult{};
    }
    if (decoder::apply_plain_setting(cmd, ctx.shared)) return ControlResult{};
    if (cmd.as<AudioCmd::SetNextTrack>() || cmd.as<AudioCmd::ClearNextTrack>()) {
        apply_next_track(cmd, pending_next, ctx.shared, track_id);
        return ControlResult{};
    }
    // Needs a mutable pointer, because the producer is moved out of the command.
    if (auto* c = std::get_if<AudioCmd::SwapProducer>(&cmd.value)) {
        swap_producer(ctx.producer, std::move(c->producer));
        log::info(kLogTarget, "decoder picked up a new ring producer mid-track; ending it for the rebuild");
        ctx.shared.paused.store(false);
        return ControlResult{ControlCode::EndTrack, 0};
    }
    if (cmd.as<AudioCmd::PlayTestTone>()) {
        tone::reject_during_track(ctx.host);
        return ControlResult{};
    }
    if (cmd.as<AudioCmd::Shutdown>()) return ControlResult{ControlCode::Shutdown, 0};
    return std::nullopt;
}

ControlResult paused_part(DecoderContext& ctx, std::int64_t track_id, decoder::PendingNext& pending_next);

ControlResult free_part(DecoderContext& ctx, std::int64_t track_id, decoder::PendingNext& pending_next) {
    for (;;) {
        auto next = ctx.commands.try_recv();
        if (!next) {
            // Checked only after the queue came up empty, so commands sent before the channel
            // closed are still handled.
            if (ctx.commands.closed()) return {ControlCode::Shutdown, 0};
            return {};
        }
        AudioCmd cmd = std::move(*next);
        if (auto handled = common(ctx, cmd, track_id, pending_next)) {
            // None means that the command is dealt with and playback is unaffected, so the loop
            // takes the next one.
            if (handled->code != ControlCode::None) return *handled;
            continue;
        }
        if (cmd.as<AudioCmd::Pause>()) {
            decoder::emit_state(ctx.shared, ctx.host, audio::PlayerState::Paused, track_id);
            ctx.shared.paused.store(true);
            // Parked: nothing reads the file until Resume.
            ctx.shared.file_release.announce();
            // From here the poll blocks the decoder thread until Resume or a command that ends the
            // track.
            return paused_part(ctx, track_id, pending_next);
        }
        if (cmd.as<AudioCmd::Stop>()) return stop(ctx);
        // Unlike Stop, this neither flushes the ring nor asks for idle.
        if (cmd.as<AudioCmd::Unload>()) return {ControlCode::EndTrack, 0};
        if (const auto* s = cmd.as<AudioCmd::Seek>()) return {ControlCode::Seek, s->position_ms};
        // Resume while not paused: nothing to do.
    }
}

ControlResult paused_part(DecoderContext& ctx, std::int64_t track_id, decoder::PendingNext& pending_next) {
    // Seeks made during a pause are only remembered, and the last one wins: 10000 and then 30000
    // give a single seek to 30000 on Resume. If the track ends instead, the position is dropped.
    std::optional<std::uint64_t> seek;
    for (;;) {
        auto next = ctx.commands.recv();
        // The blocking receive gives nothing once the channel is closed, which is treated as a
        // shutdown.
        if (!next) return {ControlCode::Shutdown, 0};
        AudioCmd cmd = std::move(*next);
        if (auto handled = common(ctx, cmd, track_id, pending_next)) {
            if (handled->code != ControlCode::None) return *handled;
            continue;
        }
        if (cmd.as<AudioCmd::Resume>()) {
            ctx.shared.paused.store(false);
            decoder::emit_state(ctx.shared, ctx.host, audio::PlayerState::Playing, track_id);
            // The seek is returned before the rest of the queue is read; later commands wait for
            // the next poll.
            if (seek) return {ControlCode::Seek, *seek};
            return free_part(ctx, track_id, pending_next);
        }
        if (const auto* s = cmd.as<AudioCmd::Seek>()) {
            seek = s->position_ms;
            continue;
        }
        if (cmd.as<AudioCmd::Stop>()) return stop(ctx);
        if (cmd.as<AudioCmd::Unload>()) {
            // The pause must not outlive the track, or the flag would still be set for whatever
            // plays next.
            ctx.shared.paused.store(false);
            return {ControlCode::EndTrack, 0};
        }
        // Pause while paused: still parked.
        if (cmd.as<AudioCmd::Pause>()) ctx.shared.file_release.announce();
    }
}

}  // namespace

// Returns at once when no command is queued, but can block for as long as a pause lasts.
ControlResult poll_commands(DecoderContext& ctx, std::int64_t current_track_id,
                            decoder::PendingNext& pending_next) {
    return free_part(ctx, current_track_id, pending_next);
}

bool admit_load(const AudioCmd& cmd, audio::PlaybackState& shared) {
    const auto intent = audio::load_intent(cmd);
    // A load that carries no intent is admitted without touching the newest intent or the load
    // record.
    if (!intent) return true;
    const std::uint64_t newest = shared.newest_intent.load();
    // Equal intents pass: with 7 as the newest, a load with 6 is dropped while one with 7 is
    // admitted and recorded.
    if (*intent < newest) {
        log::debug(kLogTarget, "dropping a load a newer playback intent has already superseded",
                   {{"intent", *intent}, {"newest", newest}, {"cmd", audio::command_text(cmd)}});
        return false;
    }
    shared.newest_intent.store(*intent);
    shared.record_load(cmd);
    return true;
}

void flush_ring(const audio::RingProducer& producer, audio::PlaybackState& shared) {
    // No output or an empty ring needs no flush, so callers need not check first.
    if (!producer || producer.queued() == 0) return;
    // Only what is queued now goes: an output that drops late, after this flush,
    // cannot take what is written next.
    producer.mark_discard();
    shared.flushing.store(true);
    // Fixed once before the loop, so repeated rings cannot stretch the wait: after a ring at 200
    // ms, at most 300 ms remain.
    const auto deadline = std::chrono::steady_clock::now() + kFlushLimit;
    const std::shared_ptr<audio::Doorbell> bell = producer.doorbell();
    // The output drops the queue on its next callback and rings; so does an
    // output that closes meanwhile.
    for (;;) {
        // The ticket is taken before the checks, so a ring that falls between them and the wait
        // ends the wait at once instead of being missed.
        const std::uint32_t ticket = bell->ticket();
        producer.wake_at(0);
        if (producer.queued() == 0 || producer.consumer_gone()) break;
        const auto now = std::chrono::steady_clock::now();
        // Giving up leaves the samples in the ring, still marked for discard.
        if (now >= deadline) break;
        bell->wait_for(ticket, deadline - now);
    }
    producer.cancel_wake();
    shared.flushing.store(false);
}

// The move assignment lets go of the old producer, so whatever was still queued through it is not
// carried over.
void swap_producer(audio::RingProducer& slot, audio::RingProducer fresh) { slot = std::move(fresh); }

void rebuild_after_seek(playback::PlaybackStream& stream, audio::PlaybackState& shared, std::uint32_t rate,
                        std::uint16_t channels) {
    // A failure is only logged, and the seek goes on with the stream.
    auto retuned = playback::retune_resampler(stream, shared.speed.load(), rate, channels);
    if (!retuned) {
        log::warn(kLogTarget, "resampler rebuild on seek failed; falling back to flush", {{"err", retuned.error().text}});
        // The reset that follows every seek empties the resampler's buffers.
    }
}

decoder::TrackOutcome finish_on_shutdown(DecoderContext& ctx, const decoder::TrackInfo& playing) {
    decoder::emit_state(ctx.shared, ctx.host, audio::PlayerState::Idle, playing.track_id);
    // The poll has already consumed the Shutdown, or saw the channel close, so a new one is queued
    // for the command loop to end on.
    ctx.pending = AudioCmd{AudioCmd::Shutdown{}};
    decoder::TrackOutcome out;
    // Reported as interrupted with the time played so far, so the listening is not lost on exit.
    out.kind = decoder::TrackOutcome::Kind::Interrupted;
    out.listened_ms = ctx.shared.played_ms();
    out.source_type = playing.source_type;
    out.source_id = playing.source_id;
    out.track_id = playing.track_id;
    out.duration_ms = playing.duration_ms;
    return out;
}

void drop_cached_stream(const std::filesystem::path& path, bool unplayable) {
    if (!unplayable) return;
    std::error_code ec;
    // With the error_code overload a failure does not throw. A missing file returns false with no
    // error set, which is why the warning supplies its own text.
    if (std::filesystem::remove(path, ec) && !ec) {
        log::info(kLogTarget, "dropped unplayable cached stream", {{"path", path.string()}});
        return;
    }
    log::warn(kLogTarget, "could not drop cached stream",
              {{"err", ec ? ec.message() : std::string("no such file")}, {"path", path.string()}});
}

void prepare_tempo(playback::PlaybackStream& stream, const audio::PlaybackState& shared) {
    stream.tempo.speed = shared.speed.load();
    stream.tempo.pitch_semitones =
        shared.episode_speed_active.load() ? 0.0F : static_cast<float>(shared.pitch_semitones.load());
    stream.tempo.keep_pitch = shared.keep_pitch.load();
}

void apply_next_track(const AudioCmd& cmd, decoder::PendingNext& pending_next,
                      audio::PlaybackState& shared, std::int64_t current_track_id) {
    if (const auto* c = cmd.as<AudioCmd::ClearNextTrack>()) {
        // A message meant for another track is ignored: with track 7 playing, a clear that names 5
        // as its predecessor changes nothing. During a mix the next track is already sounding and
        // must stay.
        if (shared.mixing.load() || c->after != current_track_id) return;
        if (pending_next) {
            log::info(kLogTarget, "next track dropped: the queue has none",
                      {{"after", c->after}, {"prepared", pending_next->info.track_id}});
            pending_next.reset();
        }
        clear_transition_fields(shared);
        return;
    }
    const auto* c = cmd.as<AudioCmd::SetNextTrack>();
    if (!c) return;
    const bool mixing = shared.mixing.load();
    const std::int64_t next_id = c->info.track_id;
    if (mixing || c->after != current_track_id) {
        log::debug(kLogTarget, "next track dropped",
                   {{"after", c->after}, {"track_id", next_id}, {"playing", current_track_id}, {"mixing", mixing}});
        return;
    }
    // When the same track is already prepared, its open stream is kept and only the transition
    // fields below are refreshed.
    if (!pending_next || pending_next->info.track_id != next_id) {
        if (pending_next) {
            log::info(kLogTarget, "next track replaced: the queue changed",
                      {{"old", pending_next->info.track_id}, {"track_id", next_id}});
            // The old stream goes before the new one is opened, so if opening fails no next track
            // is left prepared.
            pending_next.reset();
        }
        if (!c->opener) {
            clear_transition_fields(shared);
            return;
        }
        const audio::LoadInfo& load = c->info;
        auto opened = c->opener->open(load, audio::OpenSettings{shared.dsd_precision.load(), false});
        if (!opened) {
            log::warn(kLogTarget, "failed to open next track for crossfade — skipping fade",
                      {{"err", opened.error().message}, {"path", load.log_label}});
            clear_transition_fields(shared);
            return;
        }
        decoder::TrackInfo info{load.track_id, load.duration_ms, load.source_type, load.source_id, load.gain,
                                load.log_label, load, c->opener};
        // A length of 0 counts as unknown and is filled from the stream only if the opener allows
        // it. The copy in info.load keeps its 0; load_record_for later overwrites that field from
        // info.duration_ms.
        if (info.duration_ms == 0 && c->opener->learns_duration() && opened->stream.duration_ms())
            info.duration_ms = *opened->stream.duration_ms();
        pending_next.emplace(decoder::OpenTrack{std::move(opened->stream), std::move(info)});
        // A freshly opened stream takes over the current speed and pitch before any of it is
        // decoded for the transition.
        prepare_tempo(pending_next->stream, shared);
    }
    shared.album_continuation.store(c->same_album);
    shared.pending_transition_ms.store(c->crossfade_ms);
    if (c->mix) {
        // The times are stored before the ids, so a reader that sees the new ids finds the
        // matching times in place.
        shared.automix_fade_start_us.store(c->mix->first);
        shared.automix_fade_end_us.store(c->mix->second);
        shared.automix_after_track_id.store(c->after);
        shared.automix_next_track_id.store(next_id);
    } else {
        // Without a mix, the zero ids disarm any earlier automix cue, whose old times then no
        // longer matter.
        shared.automix_after_track_id.store(0);
        shared.automix_next_track_id.store(0);
    }
}

}  // namespace larkspin::control
