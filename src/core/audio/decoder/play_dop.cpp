/*
 * Feeds packed DoP words from an opened stream into the output ring until the ring has played out,
 * a command ends the play or a read fails. play_dop checks the output format and hands over to
 * DopLoop, whose run repeats one turn: poll commands, pin the speed, apply the A-B loop, then
 * either read and write a block or, once the stream has ended, watch the ring drain. An
 * interrupted or failed play puts its outcome in leaving_ first, and every return from run goes
 * through leave.
 */
#include "core/audio/decoder/play_dop.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/audio/decoder/drain_watch.hpp"
#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/finish_play.hpp"
#include "core/audio/decoder/play_track.hpp"
#include "core/audio/decoder/loop_timing.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/logging/log.hpp"

namespace larkspin::decoder {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Capacity reserved up front, not a limit: the vectors grow if a block holds more words.
constexpr std::size_t kBufferWords = 16384;

// The comparison is strict, so a speed one float step above 1.0 still counts as normal and two
// steps do not.
bool off_unity(float speed) { return std::fabs(speed - 1.0F) > kSpeedEpsilon; }

class DopLoop {
public:
    DopLoop(DecoderContext& ctx, OpenTrack track, std::uint16_t channels)
        : ctx_(ctx), s_(ctx.shared), track_(std::move(track)), channels_(channels) {
        read_.reserve(kBufferWords);
        write_.reserve(kBufferWords);
    }

    TrackOutcome run(std::uint64_t start_ms);

private:
    // Next goes round again and Ended means the ring has played out. Leave requires leaving_ to be
    // set, because run dereferences it unchecked.
    enum class Turn : std::uint8_t { Next, Ended, Leave };

    std::int64_t track_id() const { return track_.info.track_id; }

    // True when the code ends the play; `leaving_` then holds the outcome.
    bool handle(ControlResult r);
    void hold_unity_speed();
    void seek(std::uint64_t target);
    Turn read_and_write();
    Turn drain_check();
    void report_position();
    TrackOutcome outcome(TrackOutcome::Kind kind);
    TrackOutcome leave(TrackOutcome out);

    DecoderContext& ctx_;
    audio::PlaybackState& s_;
    OpenTrack track_;
    std::uint16_t channels_;
    std::vector<std::uint32_t> read_;
    std::vector<float> write_;
    // Filled by the command handling; this path never plays a successor.
    PendingNext next_;
    // The last speed seen from the user, kept here while the clock runs at 1.0.
    float saved_speed_ = 1.0F;
    // Set once the stream reports its end; cleared by a seek, so that reading starts again.
    bool draining_ = false;
    std::optional<TrackOutcome> leaving_;
    Clock::time_point last_report_;

    DrainWatch watch_;
};

TrackOutcome DopLoop::run(std::uint64_t start_ms) {
    saved_speed_ = s_.speed.load();
    if (off_unity(saved_speed_)) s_.rebase_with_speed(1.0F);
    // A flag still set here would make hold_unity_speed load the speed again and replace the one
    // just saved.
    s_.speed_changed.store(false);
    // The load has already set the clock to the start asked for, so only the stream is moved.
    if (start_ms != 0) {
        track_.stream.seek(start_ms);
        track_.stream.reset();
    }
    log::info(kLogTarget, "dop decoding start",
              {{"rate", s_.sample_rate.load()}, {"channels", channels_}, {"track_id", track_id()}});
    emit_state(s_, ctx_.host, audio::PlayerState::Playing, track_id());
    last_report_ = Clock::now();

    for (;;) {
        if (ctx_.host.fault_hook) ctx_.host.fault_hook("block");
        const ControlResult polled = control::poll_commands(ctx_, track_id(), next_);
        if (polled.code == ControlCode::Seek) {
            seek(polled.seek_ms);
            continue;
        }
        if (handle(polled)) return leave(std::move(*leaving_));
        next_.reset();
        hold_unity_speed();

        // Equal or reversed points mean no loop. With A at 10000 and B at 15000, a position of
        // 15000 seeks back to 10000. Checked before the drain, so a section that reaches the end
        // of the track still repeats.
        const std::uint64_t a = s_.loop_a_ms.load();
        const std::uint64_t b = s_.loop_b_ms.load();
        if (a < b && s_.position_ms() >= b) {
            seek(a);
            continue;
        }

        const Turn turn = draining_ ? drain_check() : read_and_write();
        // The outcome is built before leave rebases the clock, so the listened time is read first.
        if (turn == Turn::Ended) return leave(outcome(TrackOutcome::Kind::Ended));
        if (turn == Turn::Leave) return leave(std::move(*leaving_));
    }
}

// A code that ends the play sets `leaving_`; a seek is carried out here.
bool DopLoop::handle(ControlResult r) {
    switch (r.code) {
        case ControlCode::None: return false;
        // run carries out polled seeks itself; this one cut a write short, and the unwritten rest
        // of that block is dropped.
        case ControlCode::Seek: seek(r.seek_ms); return false;
        case ControlCode::Shutdown:
            leaving_ = control::finish_on_shutdown(ctx_, track_.info);
            return true;
        case ControlCode::EndTrack:
        case ControlCode::NewerLoad:
            leaving_ = outcome(TrackOutcome::Kind::Interrupted);
            return true;
    }
    return false;
}

// The user may change the speed at any time; it is remembered for the next track
// and the clock of this play stays at 1.0.
void DopLoop::hold_unity_speed() {
    if (!s_.speed_changed.exchange(false)) return;
    saved_speed_ = s_.speed.load();
    // Back at normal speed there is nothing to rebase. For a choice of 1.5, 1.5 is saved, the
    // clock is put back to 1.0, and leave later applies the 1.5.
    if (!off_unity(saved_speed_)) return;
    s_.rebase_with_speed(1.0F);
    s_.speed_changed.store(false);
}

void DopLoop::seek(std::uint64_t target) {
    track_.stream.seek(target);
    track_.stream.reset();
    s_.restart_clock(audio::ClockStart::at(target));
    control::flush_ring(ctx_.producer, s_);
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{target}));
    last_report_ = Clock::now();
    draining_ = false;
    watch_.clear();
}

DopLoop::Turn DopLoop::read_and_write() {
    read_.clear();
    auto ended = track_.stream.decode_dop_block(read_);
    if (!ended) {
        // Told once, by the end of the play, which picks the kind from the text and
        // keeps quiet about a released read.
        leaving_ = TrackOutcome::failed(ended.error());
        return Turn::Leave;
    }
    // The last block may carry words along with the end, so they are still written below before
    // the next turn drains.
    if (*ended) draining_ = true;
    if (read_.empty()) return Turn::Next;

    // Float slots carry the words untouched: the output reads them back as bits.
    write_.resize(read_.size());
    // A numeric conversion would keep only 24 significant bits: 16777217 would become 16777216.
    std::transform(read_.begin(), read_.end(), write_.begin(), [](std::uint32_t w) { return std::bit_cast<float>(w); });
    const ControlResult written = write_ring(ctx_, write_, channels_, track_id(), next_);
    if (written.code == ControlCode::None) {
        // The write may have waited for room, so a speed change made meanwhile is handled before
        // the position is reported.
        hold_unity_speed();
        report_position();
        return Turn::Next;
    }
    return handle(written) ? Turn::Leave : Turn::Next;
}

DopLoop::Turn DopLoop::drain_check() {
    const std::size_t queued = ring_queued(ctx_.producer);
    const bool stalled = queued != 0 && watch_.stalled(queued, s_.paused.load(), Clock::now());
    // A command still waiting, such as a seek made in the last moments, keeps the play alive for
    // one more poll.
    if (queued == 0 || stalled) return ctx_.commands.empty() ? Turn::Ended : Turn::Next;
    report_position();
    wait_for_ring(ctx_, 0, kDrainCheckEvery);
    return Turn::Next;
}

void DopLoop::report_position() {
    const auto now = Clock::now();
    if (now - last_report_ < kPositionEvery) return;
    // Returns without moving last_report_, so the first call after playing resumes can report at
    // once.
    if (s_.state() != audio::PlayerState::Playing) return;
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{s_.position_ms()}));
    last_report_ = now;
}

TrackOutcome DopLoop::outcome(TrackOutcome::Kind kind) {
    TrackOutcome out;
    out.kind = kind;
    out.listened_ms = s_.played_ms();
    out.source_type = track_.info.source_type;
    out.source_id = track_.info.source_id;
    out.track_id = track_id();
    out.duration_ms = track_.info.duration_ms;
    // Interrupted plays announce nothing here; a newer load announces its own state.
    if (kind == TrackOutcome::Kind::Ended) {
        const bool completed = audio::track_completed(out.duration_ms, out.listened_ms);
        emit_event(ctx_.host, audio::kTrackEndedEvent,
                   audio::player_event_json(audio::TrackEndedEvent{track_id(), completed, out.listened_ms}));
        emit_state(s_, ctx_.host, audio::PlayerState::Ended, track_id());
    }
    return out;
}

// Every way out gives the user's speed back, so the next track plays at it.
TrackOutcome DopLoop::leave(TrackOutcome out) {
    next_.reset();
    read_ = {};
    write_ = {};
    if (off_unity(saved_speed_)) s_.rebase_with_speed(audio::clamp_speed(saved_speed_));
    return out;
}

}  // namespace

TrackOutcome play_dop(DecoderContext& ctx, OpenTrack track, std::uint64_t start_ms) {
    const std::uint32_t rate = ctx.shared.sample_rate.load();
    const std::uint16_t channels = ctx.shared.channels.load();
    // Refused before the loop exists, so no event has gone out and the user's speed is untouched.
    if (rate == 0 || channels == 0) return TrackOutcome::failed({playback::StreamError::Kind::Output, std::string(kDopOutputNotInitialised)});
    DopLoop loop(ctx, std::move(track), channels);
    return loop.run(start_ms);
}

}  // namespace larkspin::decoder
