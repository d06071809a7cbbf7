// DSD files played as DSD over PCM through the decoder thread on an in-memory
// output that stands in for a DoP output: the words in the ring, the speed held
// at 1.0, seeks, the A-B loop, the final drain and the end report.
#include <bit>

#include <gtest/gtest.h>

#include "core/audio/decoder/play_dop.hpp"
#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/playback/stream/stream.hpp"
#include "decoder_rig.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using audio::AudioCmd;
using wire::Value;
namespace files = dsd_files;

constexpr std::uint32_t kCarrierRate = 176'400;  // DSD64 / 16
constexpr std::size_t kBytesPerMs = 2'822'400 / 8 / 1000;  // per channel

// What the play speed is at a step of the decoder's loop, beside the speed the
// user last asked for.
struct SpeedSeen {
    float speed = 0;
    float requested = 0;
};

// Whatever the loads asked the output for; DoP requests are always engaged.
struct SwitchLog {
    std::mutex m;
    std::vector<std::optional<decoder::StreamFormat>> requests;
    std::vector<SpeedSeen> speeds;  // one per step of the play loop
};

std::function<void(HookHost&)> dop_output(std::shared_ptr<SwitchLog> log) {
    return [log](HookHost& host) {
        host.switch_for_stream = [log](std::optional<decoder::StreamFormat>& request)
            -> tl::expected<decoder::SwitchOutcome, std::string> {
            std::lock_guard l(log->m);
            log->requests.push_back(request);
            return decoder::SwitchOutcome{std::nullopt, request && request->dop};
        };
    };
}

class PlayDop : public ::testing::Test {
protected:
    PlayDop()
        : log_(std::make_shared<SwitchLog>()), rig_([this](HookHost& host) {
              dop_output(log_)(host);
              // Called on the decoder thread at the top of each step, so the speeds
              // seen there are those of the play, whatever the test thread is doing.
              host.fault_hook = [this](std::string_view where) {
                  if (where != "block") return;
                  std::lock_guard l(log_->m);
                  log_->speeds.push_back({rig_.state->speed.load(), rig_.state->requested_speed.load()});
              };
          }) {
        rig_.state->sample_rate = kCarrierRate;
        rig_.state->channels = 2;
        rig_.state->dsd_dop = true;
    }

    std::vector<SpeedSeen> speeds_seen() const {
        std::lock_guard l(log_->m);
        return log_->speeds;
    }

    // The first step that saw `requested` asked for; none within the wait.
    std::optional<SpeedSeen> first_step_after_asking(float requested) const {
        std::optional<SpeedSeen> found;
        wait_until([&] {
            for (const auto& s : speeds_seen()) {
                if (s.requested == requested) {
                    found = s;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // A stereo DSDIFF file of counting bytes, 352 bytes per channel for each of
    // `ms` milliseconds: DSD64 carries 352.8 bytes a millisecond, so the file is
    // slightly shorter than `ms` (598.6 ms for 600).
    std::filesystem::path dff(const std::string& name, std::size_t ms) {
        files::Bytes left(ms * kBytesPerMs), right(ms * kBytesPerMs);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = static_cast<std::uint8_t>(i * 7 + 1);
            right[i] = static_cast<std::uint8_t>(i * 13 + 100);
        }
        files::Dff f;
        f.data = files::dff_bytes({left, right});
        const auto path = rig_.dir.path() / name;
        files::write(path, files::build(f));
        return path;
    }

    // The words the stream itself packs for `path`.
    static std::vector<std::uint32_t> reference(const std::filesystem::path& path) {
        auto s = playback::PlaybackStream::open(path.string(), {}, "ref", 256, true);
        EXPECT_TRUE(s) << s.error();
        std::vector<std::uint32_t> words;
        while (s) {
            auto ended = s->decode_dop_block(words);
            if (!ended || *ended) break;
        }
        return words;
    }

    std::vector<std::uint32_t> captured_words() const {
        const auto f = rig_.captured();
        std::vector<std::uint32_t> w(f.size());
        std::transform(f.begin(), f.end(), w.begin(), [](float x) { return std::bit_cast<std::uint32_t>(x); });
        return w;
    }

    // What the clock counts for `words` stereo DoP words.
    static std::uint64_t played_ms(std::size_t words) { return words / 2 * 1000 / kCarrierRate; }

    static void expect_markers_alternate(const std::vector<std::uint32_t>& words) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::uint32_t marker = (i / 2) % 2 == 0 ? 0x05 : 0xFA;
            ASSERT_EQ(words[i] >> 16, marker) << "word " << i;
        }
    }

    Value ended_payload() const {
        const auto ended = rig_.payloads("player:track-ended");
        return ended.empty() ? Value() : ended.back();
    }

    std::shared_ptr<SwitchLog> log_;
    DecoderRig rig_;
};

TEST_F(PlayDop, WordsReachTheRingUnchangedAndTheTrackEnds) {
    const auto path = dff("a.dff", 600);
    rig_.send(DecoderRig::load(path, 7, 1));
    ASSERT_TRUE(rig_.wait_state("ended", 7));

    {
        std::lock_guard l(log_->m);
        ASSERT_FALSE(log_->requests.empty());
        const auto& req = log_->requests.front();
        ASSERT_TRUE(req.has_value());
        EXPECT_EQ(req->channels, std::optional<std::uint16_t>(2));
        EXPECT_EQ(req->rate, kCarrierRate);
        EXPECT_TRUE(req->dop);
    }
    const auto words = captured_words();
    const auto ref = reference(path);
    EXPECT_EQ(words, ref);
    expect_markers_alternate(words);

    const auto states = rig_.payloads("player:state");
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1], (Value::object({{"state", "playing"}, {"track_id", 7}})));
    EXPECT_EQ(rig_.raw("player:track-ended").at(0), R"({"track_id":7,"completed":true,"listened_ms":)" +
                                                        std::to_string(played_ms(ref.size())) + "}");
}

TEST_F(PlayDop, PlaysAtSpeedOneAndGivesTheUserSpeedBack) {
    rig_.state->set_speed_rebased(1.5F);
    rig_.state->speed_changed = false;
    rig_.take_per_tick = 700;  // about twice real time
    // The output takes nothing until the change below is sent, so the play is
    // still on when it arrives, however late this thread runs.
    rig_.consuming = false;
    const auto path = dff("a.dff", 1500);
    rig_.send(DecoderRig::load(path, 3, 1));
    ASSERT_TRUE(rig_.wait_state("playing", 3));
    ASSERT_TRUE(wait_until([&] { return !speeds_seen().empty(); }));
    EXPECT_FLOAT_EQ(speeds_seen().front().speed, 1.0F);
    EXPECT_FLOAT_EQ(rig_.state->speed.load(), 1.0F);

    // A change during the play is remembered for the next track, not applied here.
    rig_.send(AudioCmd::SetSpeed{0.8F});
    rig_.consuming = true;
    const auto after_change = first_step_after_asking(0.8F);
    ASSERT_TRUE(after_change);
    EXPECT_FLOAT_EQ(after_change->speed, 1.0F);

    ASSERT_TRUE(rig_.wait_state("ended", 3));
    ASSERT_TRUE(rig_.wait_ended_report(3));
    for (const auto& step : speeds_seen()) EXPECT_FLOAT_EQ(step.speed, 1.0F);
    // Every word was played once: the clock ran in real time.
    const auto ref = reference(path);
    EXPECT_NEAR(test::as<double>(ended_payload()["listened_ms"]), static_cast<double>(played_ms(ref.size())), 20.0);
    EXPECT_EQ(captured_words(), ref);
    EXPECT_FLOAT_EQ(rig_.state->speed.load(), 0.8F);
    EXPECT_TRUE(rig_.state->speed_changed.load());

    // Without a change during the play, the speed from before it comes back.
    rig_.state->set_speed_rebased(1.5F);
    rig_.take_per_tick = 4800;
    const auto short_path = dff("b.dff", 300);
    rig_.send(DecoderRig::load(short_path, 4, 2));
    ASSERT_TRUE(rig_.wait_state("ended", 4));
    ASSERT_TRUE(rig_.wait_ended_report(4));
    EXPECT_EQ(ended_payload()["listened_ms"], played_ms(reference(short_path).size()));
    EXPECT_FLOAT_EQ(rig_.state->speed.load(), 1.5F);
}

TEST_F(PlayDop, StartPositionAndSeekDuringTheFinalDrainRestartReading) {
    // Shorter than what the ring may hold, so the stream ends with everything queued.
    const auto path = dff("a.dff", 200);
    const auto ref = reference(path);
    rig_.consuming = false;
    rig_.send(DecoderRig::load(path, 4, 1, 50));
    ASSERT_TRUE(rig_.wait_state("playing", 4));
    std::this_thread::sleep_for(300ms);  // well into the drain
    rig_.send(AudioCmd::Seek{120});
    ASSERT_TRUE(rig_.wait_event("player:position", Value::object({{"ms", 120}})));
    rig_.clear_capture();
    rig_.consuming = true;
    ASSERT_TRUE(rig_.wait_state("ended", 4));

    const auto words = captured_words();
    const std::size_t expected = ref.size() - 120 * kCarrierRate / 1000 * 2;
    ASSERT_NEAR(static_cast<double>(words.size()), static_cast<double>(expected), 64.0);
    ASSERT_LE(words.size(), ref.size());
    // The DSD bits are the tail of the file; the markers restart at the seek.
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i] & 0xFFFF, ref[ref.size() - words.size() + i] & 0xFFFF) << i;
    expect_markers_alternate(words);
    EXPECT_NEAR(test::as<double>(ended_payload()["listened_ms"]), static_cast<double>(played_ms(words.size())), 1.0);
}

TEST_F(PlayDop, ABLoopRepeatsInsideTheTrackAndNeverFiresBeyondItsEnd) {
    const auto path = dff("a.dff", 1000);
    rig_.take_per_tick = 700;
    rig_.send(DecoderRig::load(path, 5, 1));
    ASSERT_TRUE(rig_.wait_state("playing", 5));
    rig_.state->loop_a_ms = 200;
    rig_.state->loop_b_ms = 500;
    ASSERT_TRUE(rig_.wait([](const auto& ev) {
        return std::count_if(ev.begin(), ev.end(), [](const Event& e) {
                   return e.name == "player:position" && e.payload == Value::object({{"ms", 200}});
               }) >= 2;
    }));
    EXPECT_EQ(rig_.payloads("player:track-ended").size(), 0u);
    rig_.state->loop_b_ms = 0;
    ASSERT_TRUE(rig_.wait_state("ended", 5));

    // An end past the data never triggers: every word plays once.
    rig_.clear_capture();
    rig_.send(DecoderRig::load(path, 6, 2));
    ASSERT_TRUE(rig_.wait_state("playing", 6));
    rig_.state->loop_a_ms = 0;
    rig_.state->loop_b_ms = 5000;
    ASSERT_TRUE(rig_.wait_state("ended", 6));
    EXPECT_EQ(captured_words(), reference(path));
}

TEST_F(PlayDop, StalledOutputEndsAfterTheDrainTimeoutButNeverWhilePaused) {
    const auto path = dff("a.dff", 200);
    rig_.consuming = false;
    rig_.send(DecoderRig::load(path, 8, 1));
    ASSERT_TRUE(rig_.wait_state("playing", 8));
    rig_.send(AudioCmd::Pause{});
    ASSERT_TRUE(rig_.wait_state("paused", 8));
    EXPECT_FALSE(rig_.wait_state("ended", 8, 2500ms));

    const auto resumed = std::chrono::steady_clock::now();
    rig_.send(AudioCmd::Resume{});
    ASSERT_TRUE(rig_.wait_state("ended", 8, 5s));
    const auto waited = std::chrono::steady_clock::now() - resumed;
    EXPECT_GE(waited, 1400ms);
    EXPECT_LT(waited, 3000ms);
    EXPECT_EQ(ended_payload()["listened_ms"], 0);
}

TEST_F(PlayDop, CompletedOnlyWithinTwoSecondsOfTheStatedDuration) {
    struct Case {
        std::uint64_t duration_ms;
        bool completed;
    };
    const auto path = dff("a.dff", 500);
    const std::uint64_t listened = played_ms(reference(path).size());
    std::int64_t id = 10;
    // 0 means unknown: the stream's own length stands in for it.
    for (const Case c : {Case{listened + 2000, true}, Case{listened + 2001, false}, Case{0, true}}) {
        auto cmd = DecoderRig::load(path, id, static_cast<std::uint64_t>(id));
        std::get<AudioCmd::Load>(cmd.value).info.duration_ms = c.duration_ms;
        rig_.send(std::move(cmd));
        ASSERT_TRUE(rig_.wait_state("ended", id)) << c.duration_ms;
        EXPECT_EQ(ended_payload(), (Value::object({{"track_id", id}, {"completed", c.completed}, {"listened_ms", listened}})))
            << c.duration_ms;
        ++id;
    }
}

TEST_F(PlayDop, UnsetOutputFailsWithoutReadingAndReportsTheError) {
    const auto path = dff("a.dff", 200);
    rig_.state->channels = 0;
    rig_.send(DecoderRig::load(path, 9, 1));
    ASSERT_TRUE(rig_.wait_state("idle", 9));
    ASSERT_TRUE(rig_.wait_event("player:error", Value::object({{"message", std::string(decoder::kDopOutputNotInitialised)},
                                                     {"kind", "track-failed"}})));
    EXPECT_TRUE(rig_.captured().empty());
    EXPECT_EQ(rig_.payloads("player:track-ended").size(), 0u);
}

// A block that fails to decode is told once, in the words and kind the end of
// the play gives every failed track, as a PCM play's is.
TEST(PlayDopFailure, ABlockThatFailsIsReportedOnceWhenThePlayEnds) {
    DecoderRig rig([](HookHost& host) {
        // Every load lands on a DoP output, so a PCM stream fails at its first block.
        host.switch_for_stream = [](std::optional<decoder::StreamFormat>&)
            -> tl::expected<decoder::SwitchOutcome, std::string> { return decoder::SwitchOutcome{std::nullopt, true}; };
    });
    rig.state->sample_rate = kCarrierRate;
    rig.state->channels = 2;
    rig.send(DecoderRig::load(make_flac(rig.dir.path(), "pcm", sine_frames(4800, 440.0, 0.3)), 4, 1));
    ASSERT_TRUE(rig.wait_state("idle", 4));
    const auto errors = rig.payloads("player:error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["kind"], "track-failed");
    EXPECT_NE(test::as<std::string>(errors[0]["message"]).find("non-DoP stream"), std::string::npos);
    EXPECT_TRUE(rig.captured().empty());
}

}  // namespace
}  // namespace larkspin::test
