// The decoder thread end to end on an in-memory output: loads, the track loop,
// control during playback, transitions, events and fault recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/audio/decoder/context.hpp"
#include "core/playback/stream/stream.hpp"
#include "decoder_rig.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using audio::AudioCmd;
using wire::Value;

// Answers PrefetchNext with SetNextTrack the way the analytics task would.
class NextTrackResponder {
public:
    NextTrackResponder(DecoderRig& rig, std::int64_t after, std::int64_t next_id, std::filesystem::path next_path,
                       std::uint64_t duration_ms)
        : thread_([&rig, after, next_id, next_path, duration_ms, this] {
              while (!stop_) {
                  auto e = rig.analytics.recv_for(5ms);
                  if (!e) continue;
                  std::lock_guard l(m_);
                  seen_.push_back(std::move(*e));
                  if (seen_.back().as<audio::AnalyticsEvent::PrefetchNext>()) {
                      (void)rig.commands.send(library_next(
                          after, {.path = next_path, .track_id = next_id, .duration_ms = duration_ms,
                                  .source_type = "manual"}));
                  }
              }
          }) {}
    ~NextTrackResponder() {
        stop_ = true;
        thread_.join();
    }
    template <class T>
    std::vector<T> seen() {
        std::lock_guard l(m_);
        std::vector<T> out;
        for (const auto& e : seen_)
            if (const auto* t = e.as<T>()) out.push_back(*t);
        return out;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<audio::AnalyticsEvent> seen_;
    std::thread thread_;
};

TEST(PlaybackLoop, FlacPlaysToItsEndSampleForSampleAndReportsTheEnd) {
    DecoderRig rig;
    const auto samples = sine_frames(72000, 440.0, 0.5);  // 1.5 s
    const auto path = make_flac(rig.dir.path(), "a", samples);
    rig.send(DecoderRig::load(path, 7, 1));
    ASSERT_TRUE(rig.wait_state("ended", 7));

    EXPECT_EQ(rig.captured(), as_float(samples));
    const auto states = rig.payloads("player:state");
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0], (Value::object({{"state", "loading"}, {"track_id", 7}})));
    EXPECT_EQ(states[1], (Value::object({{"state", "playing"}, {"track_id", 7}})));
    EXPECT_EQ(states[2], (Value::object({{"state", "ended"}, {"track_id", 7}})));
    const auto ended = rig.payloads("player:track-ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(rig.raw("player:track-ended")[0], R"({"track_id":7,"completed":true,"listened_ms":1500})");

    // Gapless is on by default, so the next track was asked for before the end.
    std::optional<audio::AnalyticsEvent> report;
    bool prefetched = false;
    while ((report = rig.analytics.recv_for(2s)) && !report->as<audio::AnalyticsEvent::TrackEnded>())
        prefetched = prefetched || report->as<audio::AnalyticsEvent::PrefetchNext>();
    EXPECT_TRUE(prefetched);
    ASSERT_TRUE(report);
    const auto* te = report->as<audio::AnalyticsEvent::TrackEnded>();
    EXPECT_EQ(te->track_id, 7);
    EXPECT_TRUE(te->completed);
    EXPECT_EQ(te->listened_ms, 1500u);
    EXPECT_EQ(te->source_type, "manual");
    EXPECT_EQ(te->intent, rig.state->intent_counter.load());

    // Stop after the end: idle with that track's id.
    rig.send(AudioCmd::Stop{});
    EXPECT_TRUE(rig.wait_state("idle", 7));
}

TEST(PlaybackLoop, LoadWithAnOlderIntentIsDroppedAndEqualIntentsBothPlay) {
    DecoderRig rig;
    const auto path = make_flac(rig.dir.path(), "a", sine_frames(9600, 440.0, 0.3));
    rig.send(DecoderRig::load(path, 1, 5));
    rig.send(DecoderRig::load(path, 2, 4));  // superseded
    rig.send(DecoderRig::load(path, 3, 5));  // same intent: plays
    ASSERT_TRUE(rig.wait_state("ended", 3));
    for (const auto& p : rig.payloads("player:state")) EXPECT_NE(p["track_id"], 2) << p.dump();
    EXPECT_EQ(rig.state->newest_intent.load(), 5u);
}

TEST(PlaybackLoop, PauseSeekResumeStopAndSettingsActMidTrack) {
    DecoderRig rig;
    rig.take_per_tick = 192;  // twice real time
    const auto samples = noise_frames(48000 * 20);
    const auto path = make_flac(rig.dir.path(), "long", samples);
    rig.send(DecoderRig::load(path, 9, 1));
    ASSERT_TRUE(rig.wait_state("playing", 9));
    std::this_thread::sleep_for(200ms);

    rig.send(AudioCmd::Pause{});
    ASSERT_TRUE(rig.wait_state("paused", 9));
    ASSERT_TRUE(rig.wait([&](const auto&) { return rig.state->paused.load(); }, 2s));
    const auto held = rig.captured().size();
    // Seeks while paused: only the last one is carried out, after resume.
    rig.send(AudioCmd::Seek{4000});
    rig.send(AudioCmd::Seek{10000});
    rig.send(AudioCmd::SetVolume{1.5F});  // settings apply while paused
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.captured().size(), held);
    EXPECT_EQ(rig.state->volume.load(), 1.0F);
    const auto positions_while_paused = rig.payloads("player:position").size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.payloads("player:position").size(), positions_while_paused);

    rig.send(AudioCmd::Resume{});
    ASSERT_TRUE(rig.wait_state("playing", 9));
    ASSERT_TRUE(rig.wait_event("player:position", Value::object({{"ms", 10000}})));
    for (const auto& p : rig.payloads("player:position")) EXPECT_NE(p["ms"], 4000);
    const auto mark = rig.captured().size();
    ASSERT_TRUE(rig.wait([&](const auto&) { return rig.captured().size() > mark + 20000; }));
    // What plays after the seek is the file from 10 s on (the seek may land a
    // little earlier, at a frame boundary).
    const auto cap = rig.captured();
    const auto file = as_float(samples);
    const std::vector<float> probe(cap.begin() + static_cast<std::ptrdiff_t>(mark) + 4000,
                                   cap.begin() + static_cast<std::ptrdiff_t>(mark) + 4400);
    auto at = std::search(file.begin(), file.end(), probe.begin(), probe.end());
    ASSERT_NE(at, file.end());
    const auto frame = (at - file.begin()) / 2;
    EXPECT_GE(frame, 48000 * 10 - 4096);
    EXPECT_LT(frame, 48000 * 11);

    // Balance fully left silences the right channel once what was queued (at most
    // one second) has played.
    const auto before = rig.captured().size();
    rig.send(AudioCmd::SetBalance{-100});
    ASSERT_TRUE(rig.wait([&](const auto&) { return rig.captured().size() > before + 180000; }));
    const auto after = rig.captured();
    float right = 0, left = 0;
    for (std::size_t i = before + 130000; i + 1 < before + 180000; i += 2) {
        left = std::max(left, std::fabs(after[i]));
        right = std::max(right, std::fabs(after[i + 1]));
    }
    EXPECT_GT(left, 0.1F);
    EXPECT_LT(right, 1e-6F);

    rig.send(AudioCmd::Stop{});
    ASSERT_TRUE(rig.wait_state("idle", 9));
    EXPECT_TRUE(rig.payloads("player:track-ended").empty());
}

TEST(PlaybackLoop, PositionEventsEveryQuarterSecondWhilePlaying) {
    DecoderRig rig;
    rig.take_per_tick = 96;  // real time
    const auto path = make_flac(rig.dir.path(), "a", sine_frames(48000 * 3 / 2, 440.0, 0.3));
    rig.send(DecoderRig::load(path, 4, 1));
    ASSERT_TRUE(rig.wait_state("ended", 4));
    std::vector<Event> positions;
    std::optional<std::chrono::steady_clock::time_point> ended_at;
    for (const auto& e : rig.events()) {
        if (e.name == "player:position") positions.push_back(e);
        if (e.name == "player:state" && e.payload["state"] == "ended") ended_at = e.at;
    }
    ASSERT_GE(positions.size(), 3u);
    // At most one event per quarter second of the time the track really took
    // (longer than its 1.5 s of audio when the machine is busy).
    ASSERT_TRUE(ended_at);
    const auto played = *ended_at - positions.front().at;
    ASSERT_LE(positions.size(), static_cast<std::size_t>(played / 245ms) + 1);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GE(positions[i].at - positions[i - 1].at, 245ms);
        EXPECT_GE(test::as<std::uint64_t>(positions[i].payload["ms"]), test::as<std::uint64_t>(positions[i - 1].payload["ms"]));
        EXPECT_EQ(positions[i].payload.size(), 1u);
    }
    EXPECT_LE(positions.back().at, *ended_at);
}

TEST(PlaybackLoop, StalledOutputEndsTheTrackAfterOneAndAHalfSeconds) {
    DecoderRig rig;
    rig.consuming = false;  // the device stopped taking samples
    const auto path = make_flac(rig.dir.path(), "a", sine_frames(4800, 440.0, 0.3));
    rig.send(DecoderRig::load(path, 6, 1));
    ASSERT_TRUE(rig.wait_state("playing", 6));
    const auto playing_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.wait_state("ended", 6, 5s));
    const auto waited = std::chrono::steady_clock::now() - playing_at;
    EXPECT_GE(waited, 1400ms);
    EXPECT_LT(waited, 3s);
    // Nothing was heard, so nothing counts as listened.
    EXPECT_EQ(rig.payloads("player:track-ended")[0]["listened_ms"], 0);
}

const channels::Layout kStereoLayout{channels::ChannelPos::FrontLeft, channels::ChannelPos::FrontRight};

// Everything the stream gives for `path` at the rig's output rate, as the loop
// would play it on its own, and the start-up delay of its converter in samples.
struct StreamOutput {
    std::vector<float> samples;
    std::size_t delay_samples = 0;
};

StreamOutput stream_output(const std::filesystem::path& path) {
    auto stream = playback::PlaybackStream::open(path.string(), {}, "test", 0, false);
    if (!stream) throw std::runtime_error(stream.error().text);
    StreamOutput out;
    std::vector<float> scratch;
    for (;;) {
        auto ended = stream->decode_next(out.samples, scratch, 48000, kStereoLayout);
        if (!ended) throw std::runtime_error(ended.error().text);
        if (*ended) break;
    }
    if (const auto* converter = stream->resampler()) out.delay_samples = converter->delay_frames() * 2;
    return out;
}

std::vector<float> scaled(std::vector<float> samples, float gain) {
    if (gain != 1.0F)
        for (float& v : samples) v *= gain;
    return samples;
}

TEST(PlaybackLoop, GaplessJointSoundsAsTheUnsplitFileUnlessTheGainChanges) {
    // At the output's rate the samples pass through; at another the converter runs
    // on across the joint, so neither a start-up delay nor a seam is heard. Gain
    // follows the converter, so a change of gain ends the first track's tail at
    // the joint and the second track's converter starts there, without its delay.
    struct Case {
        const char* name;
        int rate;
        std::optional<double> gain_a_db, gain_b_db;
    } cases[] = {
        {"output rate", 48000, std::nullopt, std::nullopt},
        {"resampled", 44100, std::nullopt, std::nullopt},
        {"resampled, one gain", 44100, -6.0, -6.0},
        {"resampled, gains differ", 44100, -6.0, -2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderRig rig;
        rig.take_per_tick = 960;
        rig.state->replaygain_enabled = true;
        rig.state->replaygain_mode = 1;  // track gain
        // The first track is longer than the ring, and the output takes nothing until
        // the next track is announced: the decoder is still inside the first track's
        // input when the announcement comes, however slowly the machine runs.
        constexpr std::size_t kFirstFrames = audio::kSharedRingSamples / 2 + 8000;
        const auto a = sine_frames(kFirstFrames, 440.0, 0.5);
        const auto b = sine_frames(40000, 440.0, 0.5, kFirstFrames);  // continues the wave
        auto whole = a;
        whole.insert(whole.end(), b.begin(), b.end());
        const auto pa = make_flac(rig.dir.path(), "a", a, c.rate);
        const auto pb = make_flac(rig.dir.path(), "b", b, c.rate);
        const auto pw = make_flac(rig.dir.path(), "whole", whole, c.rate);
        audio::TrackGain gain_a, gain_b;
        gain_a.track_gain_db = c.gain_a_db;
        gain_b.track_gain_db = c.gain_b_db;
        const float ga = rig.state->gain_for_source(gain_a, "manual");
        const float gb = rig.state->gain_for_source(gain_b, "manual");

        const std::uint64_t b_ms = 40000 * 1000 / static_cast<std::uint64_t>(c.rate);
        NextTrackResponder responder(rig, 1, 2, pb, b_ms);
        rig.consuming = false;
        auto load = DecoderRig::load(pa, 1, 1);
        std::get<AudioCmd::Load>(load.value).info.gain = gain_a;
        rig.send(std::move(load));
        rig.send(library_next(1, {.path = pb, .track_id = 2, .duration_ms = b_ms, .source_type = "manual",
                                  .gain = gain_b}));
        // The decoder waits on the full ring and takes the announcement meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rig.consuming = true;
        ASSERT_TRUE(rig.wait_state("ended", 2));

        std::vector<float> want;
        if (ga == gb) {
            want = scaled(stream_output(pw).samples, ga);
        } else {
            want = scaled(stream_output(pa).samples, ga);
            const auto rest = stream_output(pb);
            const auto tail = scaled({rest.samples.begin() + static_cast<std::ptrdiff_t>(rest.delay_samples),
                                      rest.samples.end()},
                                     gb);
            want.insert(want.end(), tail.begin(), tail.end());
        }
        const auto cap = rig.captured();
        ASSERT_EQ(cap.size(), want.size());
        const auto diff = std::mismatch(cap.begin(), cap.end(), want.begin());
        EXPECT_EQ(static_cast<std::size_t>(diff.first - cap.begin()), cap.size()) << "the first sample that differs";
        EXPECT_TRUE(rig.payloads("player:track-ended").size() == 1);
        EXPECT_EQ(rig.payloads("player:track-ended")[0]["track_id"], 2);
        const auto handed = responder.seen<audio::AnalyticsEvent::CrossfadeStarted>();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].finished_track_id, 1);
        EXPECT_EQ(rig.state->clock_track_id.load(), 2);
    }
}

// The decoder runs up to a second ahead of the output, so it reaches a gapless
// joint while the finished track still waits in the ring. Until the output takes
// the joint, everything shown stays with the finished track: no hand-over report
// (which moves the queue), the clock and the load record on it; a seek then is a
// seek in it, and the next track is prepared again before its end.
TEST(PlaybackLoop, GaplessTakeOverIsShownWhenTheOutputReachesTheJoint) {
    constexpr std::size_t kFramesA = 30000;  // 625 ms: ends well inside what the ring holds
    constexpr std::size_t kFramesB = 48000;
    const std::uint64_t seek_ms = 100;
    for (const bool seek_first : {false, true}) {
        SCOPED_TRACE(seek_first ? "a seek before the joint is heard" : "played through");
        DecoderRig rig;
        rig.take_per_tick = 960;
        const auto a = sine_frames(kFramesA, 440.0, 0.5);
        const auto b = sine_frames(kFramesB, 660.0, 0.5);
        const auto pa = make_flac(rig.dir.path(), "a", a);
        const auto pb = make_flac(rig.dir.path(), "b", b);
        NextTrackResponder responder(rig, 1, 2, pb, 1000);
        rig.consuming = false;
        rig.send(DecoderRig::load(pa, 1, 3));
        rig.send(library_next(1, {.path = pb, .track_id = 2, .duration_ms = 1000, .source_type = "manual"}));
        // The decoder fills the ring to the most it keeps queued: all of A and the
        // start of B, none of it heard.
        ASSERT_TRUE(test::wait_until([&] { return rig.queued() == 2 * decoder::kQueuedFramesCap; }, 10s))
            << rig.queued();
        EXPECT_TRUE(responder.seen<audio::AnalyticsEvent::CrossfadeStarted>().empty());
        EXPECT_EQ(rig.state->clock_track_id.load(), 1);
        ASSERT_TRUE(rig.state->current_load());
        EXPECT_EQ(rig.state->current_load()->track_id, 1);

        if (seek_first) {
            rig.send(AudioCmd::Seek{seek_ms});
            ASSERT_TRUE(rig.wait_event("player:position", Value::object({{"ms", seek_ms}})));
            EXPECT_EQ(rig.state->clock_track_id.load(), 1);
            rig.clear_capture();
        }
        rig.consuming = true;
        ASSERT_TRUE(rig.wait_state("ended", 2));

        // What is heard: A (from the seek's landing, a frame boundary at most a
        // block before the target) to its end, then the whole of B at once.
        const auto heard = rig.captured();
        const auto whole_a = as_float(a);
        const auto whole_b = as_float(b);
        ASSERT_GE(heard.size(), whole_b.size());
        const std::size_t a_part = heard.size() - whole_b.size();
        EXPECT_TRUE(std::equal(whole_b.begin(), whole_b.end(), heard.begin() + static_cast<std::ptrdiff_t>(a_part)));
        ASSERT_LE(a_part, whole_a.size());
        EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(a_part),
                               whole_a.end() - static_cast<std::ptrdiff_t>(a_part)));
        const std::size_t a_from = kFramesA - a_part / 2;
        if (seek_first) {
            EXPECT_LE(a_from, seek_ms * 48);
            EXPECT_GE(a_from + 8192, seek_ms * 48);
        } else {
            EXPECT_EQ(a_from, 0u);
        }
        const auto handed = responder.seen<audio::AnalyticsEvent::CrossfadeStarted>();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].finished_track_id, 1);
        EXPECT_EQ(handed[0].next_track_id, 2);
        EXPECT_EQ(handed[0].intent, 3u);
        // The finished track's play counts its tail: it was reported once heard.
        const std::uint64_t a_ms = (kFramesA - a_from) / 48;
        EXPECT_GE(handed[0].finished_listened_ms + 25, a_ms);
        EXPECT_LE(handed[0].finished_listened_ms, a_ms + 25);
        EXPECT_EQ(rig.state->clock_track_id.load(), 2);
    }
}

TEST(PlaybackLoop, CrossfadeIsEqualPowerOverTheConfiguredLength) {
    DecoderRig rig;
    rig.take_per_tick = 960;
    rig.send(AudioCmd::SetCrossfade{1000});
    const auto pa = make_flac(rig.dir.path(), "a", constant_frames(96000, 16384));  // 2 s at 0.5
    const auto pb = make_flac(rig.dir.path(), "b", constant_frames(96000, 8192));   // 2 s at 0.25
    NextTrackResponder responder(rig, 1, 2, pb, 2000);
    rig.send(DecoderRig::load(pa, 1, 1));
    ASSERT_TRUE(rig.wait_state("ended", 2));
    const auto cap = rig.captured();
    // Find where the fade began: the first frame after which the level leaves 0.5.
    std::size_t k = 0;
    while (k < cap.size() / 2 && std::fabs(cap[2 * k] - 0.5F) < 1e-6F) ++k;
    ASSERT_GT(k, 0u);
    const std::size_t start = k - 1;
    EXPECT_GE(start, 48000u);
    EXPECT_LE(start, 48000u + 8192u);
    constexpr std::size_t kFade = 48000;
    ASSERT_EQ(cap.size() / 2, start + kFade + (96000 - kFade));
    for (std::size_t i = 0; i < kFade; ++i) {
        const float theta = static_cast<float>(i) / kFade * std::numbers::pi_v<float> / 2.0F;
        const float out = start + i < 96000 ? 0.5F * std::cos(theta) : 0.0F;
        const float want = out + 0.25F * std::sin(theta);
        ASSERT_NEAR(cap[2 * (start + i)], want, 1e-5) << i;
        ASSERT_EQ(cap[2 * (start + i)], cap[2 * (start + i) + 1]);
    }
    for (std::size_t i = start + kFade; i < cap.size() / 2; ++i) ASSERT_EQ(cap[2 * i], 0.25F) << i;
    EXPECT_EQ(responder.seen<audio::AnalyticsEvent::CrossfadeStarted>().size(), 1u);
}

TEST(PlaybackLoop, TestToneWhileIdlePlaysItsPlanAndIsRefusedDuringATrack) {
    DecoderRig rig;
    rig.take_per_tick = 384;  // four times real time, so that each beep is heard for a while
    rig.send(AudioCmd::PlayTestTone{});
    rig.send(AudioCmd::SetSpeed{1.5F});  // taken by the tone's settings handler: stored, not announced
    ASSERT_TRUE(rig.wait_event("player:test-tone", Value::object({{"kind", "finished"}})));
    EXPECT_EQ(rig.state->speed.load(), 1.5F);
    EXPECT_TRUE(rig.raw("player:speed-changed").empty());
    const auto tone = rig.payloads("player:test-tone");
    ASSERT_EQ(tone.size(), 5u);
    EXPECT_EQ(rig.raw("player:test-tone")[0],
              R"({"kind":"started","sampleRate":48000,"channels":2,"sampleFormat":"unknown","phases":["left","right","both"],"mono":false})");
    EXPECT_EQ(tone[1], (Value::object({{"kind", "phase"}, {"phase", "left"}})));
    EXPECT_EQ(tone[2], (Value::object({{"kind", "phase"}, {"phase", "right"}})));
    EXPECT_EQ(tone[3], (Value::object({{"kind", "phase"}, {"phase", "both"}})));
    EXPECT_EQ(rig.captured().size(), 2u * (38400 + 52800 * 2));
    // The tone leaves the playback clock where it was (up to what the output adds
    // for its last buffer after the tone wrote the clock back).
    EXPECT_TRUE(rig.wait([&](const auto&) { return rig.state->output_samples.load() <= 384u; }, 2s));

    rig.take_per_tick = 96;
    const auto path = make_flac(rig.dir.path(), "a", sine_frames(48000 * 5, 440.0, 0.3));
    rig.send(DecoderRig::load(path, 3, 1));
    ASSERT_TRUE(rig.wait_state("playing", 3));
    rig.send(AudioCmd::PlayTestTone{});
    ASSERT_TRUE(rig.wait_event("player:test-tone", Value::object({{"kind", "interrupted"}})));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.state->state(), audio::PlayerState::Playing);
    rig.send(AudioCmd::Stop{});
    ASSERT_TRUE(rig.wait_state("idle", 3));
}

TEST(DecoderThread, FaultsAreCaughtCountedAndRecoveredUntilTheThird) {
    std::atomic<int> faults{0};
    DecoderRig rig([&](HookHost& h) {
        h.fault_hook = [&](std::string_view where) {
            if (where == "command" && faults.load() > 0) {
                faults.fetch_sub(1);
                throw std::runtime_error("injected");
            }
        };
    });
    const auto path = make_flac(rig.dir.path(), "a", sine_frames(4800, 440.0, 0.3));
    const auto crashed = Value::object({{"message", "audio decoder crashed: injected"}, {"kind", "decoder-crashed"}});

    faults = 1;
    rig.send(DecoderRig::load(path, 1, 1));
    ASSERT_TRUE(rig.wait_event("player:error", crashed));
    EXPECT_TRUE(rig.wait_state("idle", std::nullopt));
    // The next command is served by the restarted loop.
    rig.send(DecoderRig::load(path, 2, 2));
    ASSERT_TRUE(rig.wait_state("ended", 2));
    EXPECT_FALSE(rig.thread.finished());

    faults = 2;
    rig.send(DecoderRig::load(path, 3, 3));
    rig.send(DecoderRig::load(path, 4, 4));
    const auto stopped = Value::object({{"message", "audio decoder stopped after repeated crashes"}, {"kind", "decoder-stopped"}});
    ASSERT_TRUE(rig.wait_event("player:error", stopped));
    int crashes = 0;
    for (const auto& p : rig.payloads("player:error")) crashes += p == crashed;
    EXPECT_EQ(crashes, 3);
    ASSERT_TRUE(rig.wait([&](const auto&) { return rig.thread.finished(); }, 2s));
    EXPECT_FALSE(rig.commands.send(AudioCmd::Stop{}).has_value());
}

// The decoder says when it has let go of the file it plays, so a tag writer can
// wait for that instead of guessing: parked on Pause, or waiting with nothing open.
TEST(DecoderThread, PauseIsAnsweredWithTheFileLetGo) {
    DecoderRig rig;
    auto& release = rig.state->file_release;
    auto mark = release.mark();
    rig.send(AudioCmd::Pause{});
    EXPECT_TRUE(release.wait_after(mark, 2000ms));  // idle: nothing is open

    rig.take_per_tick = 96;  // real time: the track stays open for seconds
    const auto path = make_flac(rig.dir.path(), "a", sine_frames(48000 * 5, 440.0, 0.3));
    rig.send(DecoderRig::load(path, 3, 1));
    ASSERT_TRUE(rig.wait_state("playing", 3));
    mark = release.mark();
    rig.send(AudioCmd::Pause{});
    ASSERT_TRUE(release.wait_after(mark, 2000ms));
    EXPECT_EQ(rig.state->state(), audio::PlayerState::Paused);
    EXPECT_TRUE(rig.state->paused.load());

    mark = release.mark();
    rig.send(AudioCmd::Pause{});  // still parked
    EXPECT_TRUE(release.wait_after(mark, 2000ms));
    rig.send(AudioCmd::Resume{});
    ASSERT_TRUE(rig.wait([](const auto& ev) {
        return std::count_if(ev.begin(), ev.end(), [](const Event& e) {
                   return e.name == "player:state" && e.payload == Value::object({{"state", "playing"}, {"track_id", 3}});
               }) >= 2;
    }));
    rig.send(AudioCmd::Stop{});
    ASSERT_TRUE(rig.wait_state("idle", 3));
}

TEST(DecoderThread, CommandsThatNeedATrackDoNothingWhileIdle) {
    DecoderRig rig;
    rig.send(AudioCmd::Pause{});
    rig.send(AudioCmd::Resume{});
    rig.send(AudioCmd::Seek{100});
    rig.send(AudioCmd::Unload{});
    rig.send(AudioCmd::ClearNextTrack{1});
    rig.send(AudioCmd::Stop{});
    rig.send(AudioCmd::SetStereoWidth{250});
    ASSERT_TRUE(rig.wait([&](const auto&) { return rig.state->stereo_width.load() == 200; }, 2s));
    EXPECT_TRUE(rig.events().empty());
}

// While idle a requested speed is only stored for the next source, as every
// setting is; while playing it takes effect at once. Neither announces it: the
// interface learns a speed from its setter's answer, and only an episode's own
// speed is announced.
TEST(DecoderThread, ASpeedIsStoredWhileIdleAndTakesEffectWhilePlayingWithoutAnEvent) {
    DecoderRig rig;
    const auto speed_is = [&](float wanted) {
        return rig.wait([&, wanted](const auto&) { return rig.state->speed.load() == wanted; }, 2s);
    };
    rig.send(AudioCmd::SetSpeed{1.25F});
    rig.send(AudioCmd::SetSpeed{1.25F});
    ASSERT_TRUE(speed_is(1.25F));
    const auto path = make_flac(rig.dir.path(), "long", noise_frames(48000 * 20));
    rig.send(DecoderRig::load(path, 9, 1));
    ASSERT_TRUE(rig.wait_state("playing", 9));
    rig.send(AudioCmd::SetSpeed{1.25F});
    rig.send(AudioCmd::SetSpeed{3.0F});  // clamped to the fastest speed
    ASSERT_TRUE(speed_is(2.0F));
    // While a track plays only a value that is no number is ignored; an infinite
    // one is clamped like any other.
    rig.send(AudioCmd::SetSpeed{std::nanf("")});
    rig.send(AudioCmd::SetSpeed{-std::numeric_limits<float>::infinity()});
    ASSERT_TRUE(speed_is(0.5F));
    rig.send(AudioCmd::Stop{});
    ASSERT_TRUE(rig.wait_state("idle", 9));
    EXPECT_TRUE(rig.raw("player:speed-changed").empty());
}

// A stream refused offline is the URL opener's (tests/app/audio/sources).
TEST(DecoderThread, AMissingFileFailsToIdle) {
    DecoderRig rig;
    rig.send(DecoderRig::load(rig.dir.path() / "missing.flac", 5, 1));
    ASSERT_TRUE(rig.wait_state("idle", 5));
    const auto errors = rig.payloads("player:error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["kind"], "track-failed");
}

}  // namespace
}  // namespace larkspin::test
