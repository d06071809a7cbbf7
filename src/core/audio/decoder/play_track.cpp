#include "core/audio/decoder/play_track.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cassert>
#include <utility>

#include "core/audio/decoder/drain_watch.hpp"
#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/transition.hpp"
#include "core/audio/decoder/loop_timing.hpp"
#include "core/dsp/equalizer.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/spectrum.hpp"
#include "core/audio/stereo.hpp"
#include "core/logging/log.hpp"
#include "core/playback/stretch/tempo_plan.hpp"

namespace larkspin::decoder {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kReservedSamples = 8192;
constexpr std::uint64_t kMixBlockFrames = 1024;
// A full ring wakes the decoder once this share of the most it keeps queued is
// free again, so that it writes in long runs rather than block by block.
constexpr std::size_t kRefillShare = 4;
constexpr std::uint64_t kPrefetchLeadMs = 500;
constexpr std::string_view kJointDecoded = "gapless joint decoded; the next track takes over once the output reaches it";

// What one step of the loop tells the loop.
struct Step {
    enum class Kind : std::uint8_t { Continue, Control, Finish, Fail };
    Kind kind = Kind::Continue;
    ControlResult control;
    playback::StreamError error;

    static Step go() { return {}; }
    static Step control_code(ControlResult r) { return {Kind::Control, r, {}}; }
    static Step finish() { return {Kind::Finish, {}, {}}; }
    static Step fail(playback::StreamError e) { return {Kind::Fail, {}, std::move(e)}; }
};

bool same_tempo(const playback::TempoSettings& a, const playback::TempoSettings& b) {
    return a.speed == b.speed && a.pitch_semitones == b.pitch_semitones && a.keep_pitch == b.keep_pitch;
}


// Frames of resampler delay to place an incoming track by: half the delay, but
// none while pitch or a kept-pitch speed change is in force.
std::uint64_t latency_of(const playback::PlaybackStream& stream) {
    const auto& t = stream.tempo;
    if (t.pitch_semitones != 0.0F) return 0;
    if (t.keep_pitch && std::fabs(t.speed - 1.0F) > kSpeedEpsilon) return 0;
    const auto* r = stream.resampler();
    return r ? r->delay_frames() / 2 : 0;
}

void limit(std::span<float> block) {
    for (float& v : block) v = std::clamp(v, -1.0F, 1.0F);
}

// What may be pushed now without going over the most the decoder keeps queued.
std::size_t ring_room(const audio::RingProducer& producer, std::uint16_t channels) {
    const std::size_t capacity = producer ? producer.capacity() : kRingSamples;
    const std::size_t reserve = ring_reserve(capacity, channels);
    const std::size_t free = ring_free(producer);
    return free > reserve ? free - reserve : 0;
}

// The queue level a full ring waits down to before the decoder writes again.
std::size_t refill_level(const audio::RingProducer& producer, std::uint16_t channels) {
    const std::size_t capacity = producer ? producer.capacity() : kRingSamples;
    const std::size_t most = capacity - ring_reserve(capacity, channels);
    return most - most / kRefillShare;
}

class PlaybackLoop {
public:
    PlaybackLoop(DecoderContext& ctx, OpenTrack track, std::uint32_t rate, std::uint16_t channels)
        : ctx_(ctx), s_(ctx.shared), current_(std::move(track)), rate_(rate), channels_(channels),
          layout_(channels::layout_from_mask(s_.output_channel_mask.load(), channels)),
          stereo_(stereo::make_state(layout_)) {
        block_.reserve(kReservedSamples);
        next_block_.reserve(kReservedSamples);
        mix_out_.reserve(kReservedSamples);
        scratch_.reserve(kReservedSamples);
        emit_ = [&host = ctx.host](std::string_view name, std::string payload) {
            emit_event(host, name, std::move(payload));
        };
    }

    TrackOutcome run(std::uint64_t start_ms);

private:
    std::int64_t track_id() const { return current_.info.track_id; }
    // The track the listener hears: the finished one while a joint waits to be heard.
    const TrackInfo& heard() const { return joint_ ? joint_->finished.info : current_.info; }
    bool ab_active() const {
        const auto a = s_.loop_a_ms.load();
        const auto b = s_.loop_b_ms.load();
        return a < b;
    }

    TrackOutcome end_by(ControlResult r);
    TrackOutcome finish();
    playback::ReadOn read_on(const TrackInfo& track) const;
    void start_at(std::uint64_t start_ms);
    // False when the stream refused the seek: nothing changed.
    bool seek(std::uint64_t target, bool keep_next_block);
    void follow_speed();
    void repeat_section();
    Step process_block();
    Step end_of_stream();
    playback::StreamResult<bool> decode_into(OpenTrack& track, std::vector<float>& block);
    ControlResult chain(std::vector<float>& block, std::uint64_t source_channels);
    // Into the ring, watching a joint that waits to be heard.
    ControlResult write_out(std::span<const float> samples);
    ControlResult hold_back_unwritten(std::span<const float> samples, ControlResult written);
    Step write_held_back();
    void report_position(bool force = false);

    // Transitions.
    void decide_transition();
    void try_automix(std::uint64_t fade, std::uint64_t decoded_ms);
    void plain_crossfade(std::uint64_t fade, std::uint64_t remaining);
    Step mix_step();
    void hand_over_after_mix();
    Step gapless_hand_over();
    playback::StreamResult<void> drain_kept_tail();
    audio::AnalyticsEvent::CrossfadeStarted hand_over_report(const TrackInfo& finished, std::uint64_t listened_ms,
                                                             std::int64_t next_track_id) const;
    void reset_transition_locals();

    // The gapless joint between decoding and hearing.
    bool joint_reached() const;
    std::size_t joint_level() const;
    void take_over_at_joint();
    void back_to_heard_track();
    ControlResult write_watching_joint(std::span<const float> samples);
    Step wait_out_joint();

    DecoderContext& ctx_;
    audio::PlaybackState& s_;
    OpenTrack current_;
    PendingNext next_;
    // A gapless joint decoded but not yet heard. The decoder has gone on into the
    // next track while the finished one still sounds from the ring, so everything
    // the rest of the program sees (the clock, the load record, the hand-over
    // report that moves the queue) stays with the finished track until the output
    // takes the sample at `mark`, the ring position where the next track begins.
    // A seek meanwhile is a seek in the finished track, which is kept for it.
    struct UnheardJoint {
        OpenTrack finished;
        std::size_t mark = 0;
    };
    std::optional<UnheardJoint> joint_;
    std::uint32_t rate_;
    std::uint16_t channels_;
    channels::Layout layout_;
    std::vector<float> block_, next_block_, mix_out_, scratch_;
    std::vector<float> held_back_;  // processed samples a command kept out of the ring
    eq::Equalizer eq_;
    stereo::StereoState stereo_;
    audio::LiveSpectrum spectrum_;
    audio::SpectrumEmit emit_;

    bool stream_ended_ = false;
    bool next_ended_ = false;
    bool next_requested_ = false;
    bool cue_sent_ = false;
    bool incoming_adjusted_ = false;
    bool mixing_ = false;
    bool finished_naturally_ = false;
    MixSchedule schedule_;
    double incoming_ms_ = 0.0;
    std::uint64_t seek_shortfall_ = 0;
    bool section_refused_ = false;  // the A-B section's seek back to A was refused this pass
    Clock::time_point last_report_;

    DrainWatch watch_;
};

TrackOutcome PlaybackLoop::run(std::uint64_t start_ms) {
    control::prepare_tempo(current_.stream, s_);
    if (start_ms != 0) start_at(start_ms);
    log::info(kLogTarget, "decoding start",
              {{"dst_sample_rate", rate_}, {"dst_channels", channels_}, {"track_id", track_id()},
               {"is_live", current_.info.duration_ms == 0}});
    s_.next_requested.store(false);
    s_.mixing.store(false);
    emit_state(s_, ctx_.host, audio::PlayerState::Playing, track_id());
    last_report_ = Clock::now();

    for (;;) {
        if (ctx_.host.fault_hook) ctx_.host.fault_hook("block");
        const ControlResult polled = control::poll_commands(ctx_, track_id(), next_);
        if (polled.code == ControlCode::Seek) {
            seek(polled.seek_ms, false);
            continue;
        }
        if (polled.code != ControlCode::None) return end_by(polled);

        follow_speed();
        if (joint_ && joint_reached()) take_over_at_joint();
        if (!mixing_) {
            repeat_section();
            // The next track is asked for only once this one is heard: the planner
            // prepares what follows the track the queue stands on.
            if (!joint_ && !s_.pause_after_track.load() && current_.info.duration_ms != 0) decide_transition();
        }
        const Step step = !held_back_.empty() ? write_held_back() : mixing_ ? mix_step() : process_block();
        switch (step.kind) {
            case Step::Kind::Continue: break;
            case Step::Kind::Fail: return TrackOutcome::failed(step.error);
            case Step::Kind::Finish: return finish();
            case Step::Kind::Control:
                if (step.control.code == ControlCode::Seek) {
                    seek(step.control.seek_ms, false);
                    break;
                }
                return end_by(step.control);
        }
        report_position();
    }
}

TrackOutcome PlaybackLoop::end_by(ControlResult r) {
    // Idle now, and the command loop ends after the loop returns.
    if (r.code == ControlCode::Shutdown) return control::finish_on_shutdown(ctx_, heard());
    // Stop, Unload, a producer swap and a newer load end the run unfinished; the
    // newer load announces its own state.
    return finish();
}

TrackOutcome PlaybackLoop::finish() {
    const std::uint64_t listened = s_.played_ms();
    // A play that ends before the output reached a joint ends the track heard.
    const TrackInfo& shown = heard();
    TrackOutcome out;
    out.listened_ms = listened;
    out.source_type = shown.source_type;
    out.source_id = shown.source_id;
    out.track_id = shown.track_id;
    out.duration_ms = shown.duration_ms;
    out.kind = TrackOutcome::Kind::Interrupted;
    if (finished_naturally_) {
        const bool completed = audio::track_completed(current_.info.duration_ms, listened);
        emit_event(ctx_.host, audio::kTrackEndedEvent,
                   audio::player_event_json(audio::TrackEndedEvent{track_id(), completed, listened}));
        emit_state(s_, ctx_.host, audio::PlayerState::Ended, track_id());
        out.kind = TrackOutcome::Kind::Ended;
    }
    return out;
}

// Bytes that cannot seek are read on to a start or target ahead when the source
// is a recording; a live stream's "ahead" has not been sent yet.
playback::ReadOn PlaybackLoop::read_on(const TrackInfo& track) const {
    return track.opener && track.opener->reads_on_to_seeks() ? playback::ReadOn::WhenAhead : playback::ReadOn::Never;
}

// The load set the clock at the start asked for; a stream that cannot get there
// starts where it stands, and the clock says so.
void PlaybackLoop::start_at(std::uint64_t start_ms) {
    const playback::SeekLanding landing = current_.stream.seek(start_ms, read_on(current_.info));
    if (landing.refused) {
        s_.restart_clock(audio::ClockStart::at(landing.position_ms));
        emit_event(ctx_.host, audio::kPositionEvent,
                   audio::player_event_json(audio::PositionEvent{landing.position_ms}));
        return;
    }
    seek_shortfall_ = start_ms > landing.position_ms ? start_ms - landing.position_ms : 0;
}

bool PlaybackLoop::seek(std::uint64_t target, bool keep_next_block) {
    // While a joint waits to be heard, the seek is one in the track heard.
    OpenTrack& sought = joint_ ? joint_->finished : current_;
    const playback::SeekLanding landing = sought.stream.seek(target, read_on(sought.info));
    if (landing.refused) {
        // Nothing moved: the audio plays on, and the interface is told where it is.
        emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{s_.position_ms()}));
        last_report_ = Clock::now();
        return false;
    }
    if (joint_) back_to_heard_track();
    if (mixing_) {
        next_.reset();
        next_ended_ = false;
        mixing_ = false;
        s_.mixing.store(false);
        next_requested_ = false;
        s_.next_requested.store(false);
    }
    block_.clear();
    held_back_.clear();
    if (!keep_next_block) next_block_.clear();
    s_.restart_clock(audio::ClockStart::at(target));
    spectrum_.reset_history();
    stream_ended_ = false;
    watch_.clear();
    control::rebuild_after_seek(current_.stream, s_, rate_, channels_);
    current_.stream.reset();
    control::flush_ring(ctx_.producer, s_);
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{target}));
    last_report_ = Clock::now();
    seek_shortfall_ = target > landing.position_ms ? target - landing.position_ms : 0;
    return true;
}

void PlaybackLoop::follow_speed() {
    const bool flagged = s_.speed_changed.exchange(false);
    playback::TempoSettings want;
    want.speed = s_.speed.load();
    want.pitch_semitones = s_.episode_speed_active.load() ? 0.0F : static_cast<float>(s_.pitch_semitones.load());
    want.keep_pitch = s_.keep_pitch.load();
    if (!flagged) {
        // Same resampler rate and stretch plan: only the recorded fields need updating.
        if (tempo::same_tempo_plan(current_.stream.tempo, want)) {
            if (!same_tempo(current_.stream.tempo, want)) {
                current_.stream.tempo = want;
                if (next_) next_->stream.tempo = want;
            }
            return;
        }
    }
    // The re-seek below is to the position heard.
    if (joint_) back_to_heard_track();
    current_.stream.tempo = want;
    if (auto r = playback::retune_resampler(current_.stream, want.speed, rate_, channels_); !r)
        log::warn(kLogTarget, "resampler rebuild on speed change failed", {{"err", r.error().text}});
    if (next_) {
        next_->stream.tempo = want;
        if (auto r = playback::retune_resampler(next_->stream, want.speed, rate_, channels_); !r)
            log::warn(kLogTarget, "secondary resampler rebuild on speed change failed", {{"err", r.error().text}});
    }
    block_.clear();
    next_block_.clear();
    held_back_.clear();
    if (mixing_ || current_.info.duration_ms == 0) {
        control::flush_ring(ctx_.producer, s_);
        return;
    }
    // Back to where the listener is; a stream that cannot go back goes on from
    // where its decoding stands, past what the flushed ring held.
    const playback::SeekLanding landing = current_.stream.seek(s_.position_ms());
    const std::uint64_t p = landing.refused ? landing.position_ms : s_.position_ms();
    audio::ClockStart start = audio::ClockStart::at(p);
    start.keep_played = true;
    s_.restart_clock(start);
    spectrum_.reset_history();
    current_.stream.reset();
    stream_ended_ = false;
    control::flush_ring(ctx_.producer, s_);
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{p}));
    last_report_ = Clock::now();
    seek_shortfall_ = !landing.refused && p > landing.position_ms ? p - landing.position_ms : 0;
}

void PlaybackLoop::repeat_section() {
    if (!ab_active()) return;
    const std::uint64_t a = s_.loop_a_ms.load();
    if (s_.position_ms() < s_.loop_b_ms.load()) {
        section_refused_ = false;
        return;
    }
    // A stream that cannot go back to A plays on past B; asking again at every
    // step would change nothing.
    if (section_refused_) return;
    section_refused_ = !seek(a, true);
}

playback::StreamResult<bool> PlaybackLoop::decode_into(OpenTrack& track, std::vector<float>& block) {
    float gain = s_.gain_for_source(track.info.gain, track.info.source_type);
    track.stream.output_gain = gain;
    const std::size_t before = block.size();
    auto ended = track.stream.decode_next(block, scratch_, rate_, layout_);
    if (!ended) return ended;
    gain = s_.gain_for_source(track.info.gain, track.info.source_type);
    track.stream.output_gain = gain;
    if (gain != 1.0F && block.size() > before)
        for (auto it = block.begin() + static_cast<std::ptrdiff_t>(before); it != block.end(); ++it) *it *= gain;
    return ended;
}

ControlResult PlaybackLoop::chain(std::vector<float>& block, std::uint64_t source_channels) {
    eq_.process(block, channels_, static_cast<float>(rate_), s_.eq);
    stereo::apply(stereo_, block, block.size(), stereo::Settings{s_.balance.load(), s_.stereo_width.load()},
                  s_.mono.load(), source_channels);
    spectrum_.push_block(block, channels_, static_cast<float>(rate_), ring_queued(ctx_.producer), s_, emit_);
    limit(block);
    return hold_back_unwritten(block, write_out(block));
}

ControlResult PlaybackLoop::write_out(std::span<const float> samples) {
    if (joint_) return write_watching_joint(samples);
    return write_ring(ctx_, samples, channels_, track_id(), next_);
}

// A write cut short by a command keeps what the ring did not take: a seek the
// stream then refuses changes nothing, so those samples still play (a seek that
// moves, a stop or a newer load drops them).
ControlResult PlaybackLoop::hold_back_unwritten(std::span<const float> samples, ControlResult written) {
    if (written.code != ControlCode::None)
        held_back_.assign(samples.begin() + static_cast<std::ptrdiff_t>(written.written), samples.end());
    return written;
}

Step PlaybackLoop::write_held_back() {
    const std::vector<float> samples = std::exchange(held_back_, {});
    const ControlResult written = hold_back_unwritten(samples, write_out(samples));
    if (written.code != ControlCode::None) return Step::control_code(written);
    report_position();
    return Step::go();
}

Step PlaybackLoop::process_block() {
    if (block_.empty() && !stream_ended_) {
        // With a successor due, the converter's tail waits for it at the end of the
        // input, so the filter runs on across the joint.
        current_.stream.hold_tail_for_successor = next_.has_value() && !s_.pause_after_track.load();
        auto ended = decode_into(current_, block_);
        if (!ended) return Step::fail(ended.error());
        stream_ended_ = *ended;
    }
    if (block_.empty() && stream_ended_) return end_of_stream();
    if (block_.empty()) return Step::go();
    const ControlResult written = chain(block_, current_.stream.source_channels());
    block_.clear();
    if (written.code != ControlCode::None) return Step::control_code(written);
    report_position();
    return Step::go();
}

Step PlaybackLoop::end_of_stream() {
    if (joint_) return wait_out_joint();
    if (!s_.pause_after_track.load() && next_) return gapless_hand_over();
    // The successor the tail was kept for is gone: it plays out here instead.
    if (current_.stream.tail_held()) {
        if (auto drained = drain_kept_tail(); !drained) return Step::fail(drained.error());
        return Step::go();
    }
    const std::size_t queued = ring_queued(ctx_.producer);
    const bool stalled = queued != 0 && watch_.stalled(queued, s_.paused.load(), Clock::now());
    if (queued == 0 || stalled) {
        if (ctx_.commands.empty()) {
            finished_naturally_ = true;
            return Step::finish();
        }
        return Step::go();
    }
    report_position();
    wait_for_ring(ctx_, 0, kDrainCheckEvery);
    return Step::go();
}

void PlaybackLoop::report_position(bool force) {
    const auto now = Clock::now();
    if (!force && now - last_report_ < kPositionEvery) return;
    if (s_.state() != audio::PlayerState::Playing) return;
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{s_.position_ms()}));
    last_report_ = now;
}

// --- Transitions -------------------------------------------------------------------

void PlaybackLoop::decide_transition() {
    const std::uint64_t duration = current_.info.duration_ms;
    const std::uint64_t decoded = s_.position_ms_with(ring_queued(ctx_.producer));
    const std::uint64_t remaining = duration > decoded ? duration - decoded : 0;
    std::uint64_t fade_ms = s_.pending_transition_ms.load();
    if (fade_ms == 0) fade_ms = s_.crossfade_ms.load();

    auto request = [&] {
        ctx_.analytics.send(audio::AnalyticsEvent::PrefetchNext{});
        s_.next_requested.store(true);
        next_requested_ = true;
    };

    if (fade_ms == 0) {
        if (s_.gapless.load() && !next_requested_ && !next_ && remaining <= kPrefetchLeadMs) request();
        return;
    }
    const bool automix = s_.automix.load() && track_id() > 0;
    if (automix && !cue_sent_) {
        ctx_.analytics.send(audio::AnalyticsEvent::AutoMixCue{track_id(), duration});
        cue_sent_ = true;
    }
    const std::uint64_t fade = std::min(fade_ms, duration / 2);
    if (!next_requested_ && !next_) {
        bool due = remaining <= fade + kPrefetchLeadMs;
        if (automix && s_.automix_cue_track_id.load() == track_id()) due = due || decoded >= s_.automix_cue_ms.load();
        if (due) request();
    }
    if (!next_) return;
    if ((s_.smart_crossfade.load() || automix) && s_.album_continuation.load()) return;
    if (automix)
        try_automix(fade, decoded);
    else
        plain_crossfade(fade, remaining);
}

void PlaybackLoop::try_automix(std::uint64_t fade, std::uint64_t decoded_ms) {
    if (s_.automix_next_track_id.load() != next_->info.track_id || s_.automix_after_track_id.load() != track_id()) {
        const std::uint64_t duration = current_.info.duration_ms;
        const std::uint64_t decoded = s_.position_ms_with(ring_queued(ctx_.producer));
        plain_crossfade(fade, duration > decoded ? duration - decoded : 0);
        return;
    }
    if (ab_active()) return;
    const std::uint64_t fade_start_us = s_.automix_fade_start_us.load();
    const std::uint64_t fade_end_us = s_.automix_fade_end_us.load();
    const std::uint64_t now_us = (decoded_ms > seek_shortfall_ ? decoded_ms - seek_shortfall_ : 0) * 1000;
    if (now_us + 500000 < fade_start_us) return;
    const std::uint64_t latency = latency_of(current_.stream);
    auto schedule = automix::beat_fade_schedule(fade_start_us, fade_end_us, now_us, rate_, s_.speed.load(), latency);
    if (!schedule) {
        log::info(kLogTarget, "automix: plan missed, plain crossfade",
                  {{"track_id", track_id()}, {"fade_start_us", fade_start_us}, {"now_us", now_us}});
        s_.automix_after_track_id.store(0);
        s_.automix_next_track_id.store(0);
        return;
    }
    log::info(kLogTarget, "automix: mixing on the beats",
              {{"track_id", track_id()}, {"fade_start_us", fade_start_us}, {"fade_end_us", fade_end_us},
               {"now_us", now_us}});
    mixing_ = true;
    s_.mixing.store(true);
    schedule_ = *schedule;
    s_.pending_transition_ms.store(0);
    incoming_adjusted_ = false;
    incoming_ms_ = 0.0;
}

void PlaybackLoop::plain_crossfade(std::uint64_t fade, std::uint64_t remaining) {
    if (!next_ || remaining > fade) return;
    mixing_ = true;
    s_.mixing.store(true);
    const std::uint64_t frames = fade * rate_ / 1000;
    const double length = std::round(static_cast<double>(frames) / std::max(static_cast<double>(s_.speed.load()), 0.01));
    schedule_ = MixSchedule{0, 0, static_cast<std::uint64_t>(std::max(length, 0.0)), 0};
    s_.pending_transition_ms.store(0);
    incoming_adjusted_ = false;
    incoming_ms_ = 0.0;
}

Step PlaybackLoop::mix_step() {
    // A mix starts only with a successor, and whatever drops the successor (a seek,
    // a newer load) ends the mix first; a mix without one is a fault of this loop,
    // reported as such instead of played on.
    if (!next_) return Step::fail({playback::StreamError::Kind::Broken, "internal error: a crossfade without its next track"});
    const std::size_t want = kMixBlockFrames * channels_;
    // A mix takes the outgoing track to its very end, tail included.
    current_.stream.hold_tail_for_successor = false;
    if (auto drained = drain_kept_tail(); !drained) return Step::fail(drained.error());
    while (!stream_ended_ && block_.size() < want) {
        auto ended = decode_into(current_, block_);
        if (!ended) return Step::fail(ended.error());
        stream_ended_ = *ended;
    }
    while (!next_ended_ && next_block_.size() < want) {
        auto ended = decode_into(*next_, next_block_);
        if (!ended) return Step::fail(ended.error());
        next_ended_ = *ended;
    }
    if (!incoming_adjusted_) {
        const std::uint64_t latency = latency_of(next_->stream);
        const std::uint64_t moved = schedule_.incoming_start > latency ? schedule_.incoming_start - latency : 0;
        schedule_.incoming_start = std::max(moved, schedule_.done);
        incoming_adjusted_ = true;
    }
    const auto [taken_out, taken_in] =
        crossfade::mix(schedule_, block_, next_block_, stream_ended_, next_ended_, channels_, mix_out_);
    block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(taken_out * channels_));
    next_block_.erase(next_block_.begin(), next_block_.begin() + static_cast<std::ptrdiff_t>(taken_in * channels_));
    const bool fade_over = schedule_.done >= schedule_.fade_start + schedule_.length;

    if (mix_out_.size() >= channels_ && channels_ != 0) {
        const std::uint64_t source_channels =
            std::max(current_.stream.source_channels(), next_->stream.source_channels());
        const ControlResult written = chain(mix_out_, source_channels);
        incoming_ms_ += static_cast<double>(s_.speed.load()) * static_cast<double>(taken_in) * 1000.0 /
                        static_cast<double>(rate_);
        if (written.code != ControlCode::None) return Step::control_code(written);
        if (fade_over) hand_over_after_mix();
    } else if (stream_ended_) {
        if (fade_over || next_ended_) hand_over_after_mix();
    } else if (fade_over) {
        hand_over_after_mix();
    }
    report_position();
    return Step::go();
}

// The report of a hand-over from `finished` to `next_track_id`, under the intent
// of the load both play under (a hand-over keeps it).
audio::AnalyticsEvent::CrossfadeStarted PlaybackLoop::hand_over_report(const TrackInfo& finished,
                                                                       std::uint64_t listened_ms,
                                                                       std::int64_t next_track_id) const {
    audio::AnalyticsEvent::CrossfadeStarted e;
    e.finished_track_id = finished.track_id;
    e.finished_listened_ms = listened_ms;
    e.finished_source_type = finished.source_type;
    e.finished_source_id = finished.source_id;
    e.next_track_id = next_track_id;
    e.intent = s_.current_intent().value_or(s_.newest_intent.load());
    return e;
}

void PlaybackLoop::reset_transition_locals() {
    mixing_ = false;
    s_.mixing.store(false);
    s_.next_requested.store(false);
    next_requested_ = false;
    cue_sent_ = false;
    seek_shortfall_ = 0;
    last_report_ = Clock::now();
}

// Called by mix_step only, which holds the successor for the whole step.
void PlaybackLoop::hand_over_after_mix() {
    assert(next_);
    auto report = hand_over_report(current_.info, s_.played_ms(), next_->info.track_id);
    current_ = std::move(*next_);
    next_.reset();
    std::swap(block_, next_block_);
    next_block_.clear();
    stream_ended_ = next_ended_;
    next_ended_ = false;
    const auto incoming = static_cast<std::int64_t>(std::min(incoming_ms_, 9.2e18));
    reset_transition_locals();
    s_.hand_off_load(track_id(), load_record_for(current_.info), static_cast<std::uint64_t>(incoming));
    s_.restart_clock(audio::ClockStart{.position_ms = incoming,
                                       .queued_samples = ring_queued(ctx_.producer),
                                       .track_id = track_id()});
    // Reported once the clock and the load record name the new track, so that
    // whoever acts on the report finds them so.
    ctx_.analytics.send(std::move(report));
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{s_.position_ms()}));
    incoming_ms_ = 0.0;
}

// Lets a converter tail kept for a successor out into the block at the track's own
// gain, as a decoding step would have.
playback::StreamResult<void> PlaybackLoop::drain_kept_tail() {
    const std::size_t before = block_.size();
    if (auto drained = current_.stream.drain_held_tail(block_); !drained) return drained;
    const float gain = s_.gain_for_source(current_.info.gain, current_.info.source_type);
    if (gain != 1.0F)
        for (auto it = block_.begin() + static_cast<std::ptrdiff_t>(before); it != block_.end(); ++it) *it *= gain;
    return {};
}

// Called by end_of_stream only, when a successor is set. The next track's
// samples follow the finished track's in the ring; the finished track's tail
// still plays from there for up to the most the ring holds, so the take-over is
// shown only once the output reaches the joint.
Step PlaybackLoop::gapless_hand_over() {
    assert(next_);
    block_.clear();
    // Gain is applied after the converter, whose output near the joint holds both
    // tracks; a change of level must fall at the joint itself, so the finished
    // track's tail comes out first, at its own gain.
    const float outgoing_gain = s_.gain_for_source(current_.info.gain, current_.info.source_type);
    if (outgoing_gain != s_.gain_for_source(next_->info.gain, next_->info.source_type)) {
        if (auto drained = current_.stream.drain_held_tail(block_); !drained) return Step::fail(drained.error());
    }
    // The next track takes over the finished one's converter, or starts without
    // its own converter's start-up delay; a tail it cannot take waits in the block.
    auto joined = next_->stream.start_after(current_.stream, block_);
    if (!joined) return Step::fail(joined.error());
    if (outgoing_gain != 1.0F)
        for (float& v : block_) v *= outgoing_gain;
    // What the block holds is the finished track's still to be written.
    joint_ = UnheardJoint{std::move(current_), ctx_.producer.written() + block_.size()};
    current_ = std::move(*next_);
    next_.reset();
    stream_ended_ = false;
    next_ended_ = false;
    reset_transition_locals();
    log::info(kLogTarget, kJointDecoded,
              {{"finished_track_id", joint_->finished.info.track_id}, {"track_id", track_id()}});
    if (joint_reached()) take_over_at_joint();
    return Step::go();
}

bool PlaybackLoop::joint_reached() const {
    return !ctx_.producer || ctx_.producer.consumer_gone() || ctx_.producer.taken() >= joint_->mark;
}

// The queue level at which the output has taken the joint: once no more is
// queued than was written after it.
std::size_t PlaybackLoop::joint_level() const {
    const std::size_t written = ctx_.producer.written();
    return written > joint_->mark ? written - joint_->mark : 0;
}

// The output has reached the joint: the next track is the one heard from here.
// The clock counts it from what of it has already played, the load record
// becomes its own, and the hand-over is reported with the finished track's whole
// play, its tail included.
void PlaybackLoop::take_over_at_joint() {
    const UnheardJoint joint = std::move(*joint_);
    joint_.reset();
    const std::size_t taken = ctx_.producer.taken();
    const std::size_t past = taken > joint.mark ? taken - joint.mark : 0;
    const double past_ms = static_cast<double>(past) * 1000.0 /
                           (static_cast<double>(rate_) * static_cast<double>(std::max<std::uint16_t>(channels_, 1))) *
                           static_cast<double>(s_.speed.load());
    const auto past_whole_ms = static_cast<std::uint64_t>(past_ms);
    const std::uint64_t played = s_.played_ms();
    auto report = hand_over_report(joint.finished.info, played > past_whole_ms ? played - past_whole_ms : 0, track_id());
    s_.hand_off_load(track_id(), load_record_for(current_.info), 0);
    s_.restart_clock(audio::ClockStart{.position_ms = static_cast<std::int64_t>(past_whole_ms), .track_id = track_id()});
    ctx_.analytics.send(std::move(report));
    emit_event(ctx_.host, audio::kPositionEvent, audio::player_event_json(audio::PositionEvent{s_.position_ms()}));
    last_report_ = Clock::now();
}

// A seek before the output reached the joint, or a re-seek for a new speed, is
// in the track still heard: it becomes the current track again, and the next
// one, dropped with what of it waits in the ring, is asked for again near the end.
void PlaybackLoop::back_to_heard_track() {
    joint_->finished.stream.tempo = current_.stream.tempo;
    current_ = std::move(joint_->finished);
    joint_.reset();
    next_requested_ = false;
    s_.next_requested.store(false);
}

// While a joint waits to be heard, the samples go out as room opens up, and a
// full ring is waited on for room or for the joint, whichever comes first, so
// that the take-over is shown as the output reaches the joint rather than when
// room opens up after it.
ControlResult PlaybackLoop::write_watching_joint(std::span<const float> samples) {
    std::size_t offset = 0;
    const auto after = [&offset](ControlResult r) {
        r.written += offset;
        return r;
    };
    while (joint_ && offset < samples.size()) {
        if (joint_reached()) {
            take_over_at_joint();
            break;
        }
        if (const std::size_t room = ring_room(ctx_.producer, channels_); room != 0) {
            const std::size_t n = std::min(room, samples.size() - offset);
            // Fits: the write does not wait.
            if (const ControlResult r = write_ring(ctx_, samples.subspan(offset, n), channels_, track_id(), next_);
                r.code != ControlCode::None)
                return after(r);
            offset += n;
            continue;
        }
        const ControlResult polled = control::poll_commands(ctx_, track_id(), next_);
        if (polled.code != ControlCode::None) return after(polled);
        wait_for_ring(ctx_, std::max(refill_level(ctx_.producer, channels_), joint_level()), kPositionEvery);
    }
    return after(write_ring(ctx_, samples.subspan(offset), channels_, track_id(), next_));
}

// The next track ended before the output reached its start (a track shorter than
// what the ring holds): the joint is waited for before anything else ends. An
// output that stalls counts as having reached it, so that the stall rule then
// ends the next track as it would any other.
Step PlaybackLoop::wait_out_joint() {
    if (watch_.stalled(ring_queued(ctx_.producer), s_.paused.load(), Clock::now())) {
        take_over_at_joint();
        return Step::go();
    }
    report_position();
    wait_for_ring(ctx_, joint_level(), kDrainCheckEvery);
    return Step::go();
}

}  // namespace

ControlResult write_ring(DecoderContext& ctx, std::span<const float> samples, std::uint16_t channels,
                         std::int64_t track_id, PendingNext& pending_next) {
    std::size_t offset = 0;
    while (offset < samples.size()) {
        std::size_t room = ring_room(ctx.producer, channels);
        while (room == 0) {
            ControlResult r = control::poll_commands(ctx, track_id, pending_next);
            r.written = offset;
            if (r.code != ControlCode::None) return r;
            wait_for_ring(ctx, refill_level(ctx.producer, channels), kPositionEvery);
            room = ring_room(ctx.producer, channels);
        }
        // The one producer's room only grows until it pushes, so all n fit; the
        // count pushed is what moves on regardless.
        offset += ctx.producer.push(samples.subspan(offset, std::min(samples.size() - offset, room)));
    }
    return {};
}

TrackOutcome play_track(DecoderContext& ctx, OpenTrack track, std::uint64_t start_ms) {
    const std::uint32_t rate = ctx.shared.sample_rate.load();
    const std::uint16_t channels = ctx.shared.channels.load();
    if (rate == 0 || channels == 0) return TrackOutcome::failed({playback::StreamError::Kind::Output, std::string(kOutputNotInitialised)});
    PlaybackLoop loop(ctx, std::move(track), rate, channels);
    return loop.run(start_ms);
}

}  // namespace larkspin::decoder
