// Server tracks played for real: the stand-in hands out a ticket to an
// ffmpeg-made FLAC (440 Hz left, 660 Hz right) that it serves with byte ranges,
// remote_play_tracks starts it on the engine that start-up builds, and a private
// sound server's null sink is recorded while it plays. The recording must carry
// both tones on their own channels, as a local decode of the file does; a
// finished stream leaves its copy in the stream cache, and a cached copy that
// cannot be decoded is deleted and the stream plays instead.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/audio/engine_output.hpp"
#include "app/audio/exit_drain.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/remote_library/transfers/file_names.hpp"
#include "app/startup/engine_start.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/startup/remote_playback_setup.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/companion_media.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kMonitorRate = 48000;
constexpr float kAudible = 0.05F;

std::vector<float> captured_samples(const fs::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(raw.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, raw.data() + i * 2, 2);
        out[i] = static_cast<float>(v) / 32768.0F;
    }
    return out;
}

// The channel's frequency (interleaved stereo) from its zero crossings inside
// the 10 ms blocks where it is audible, so gaps of a loaded machine's output do
// not count; 0 when nothing is audible.
double tone_hz(const std::vector<float>& stereo, int channel, int rate) {
    const std::size_t block = 2 * static_cast<std::size_t>(rate) / 100;
    int crossings = 0;
    std::size_t audible_frames = 0;
    for (std::size_t start = 0; start + block <= stereo.size(); start += block) {
        float peak = 0;
        int inside = 0;
        for (std::size_t i = start + static_cast<std::size_t>(channel); i < start + block; i += 2) {
            peak = std::max(peak, std::abs(stereo[i]));
            if (i >= start + 2) inside += (stereo[i - 2] < 0) != (stereo[i] < 0);
        }
        if (peak <= kAudible) continue;
        crossings += inside;
        audible_frames += block / 2 - 1;
    }
    if (audible_frames == 0) return 0;
    return crossings / 2.0 / (static_cast<double>(audible_frames) / rate);
}

// Seconds of 1 ms blocks whose left-channel peak is audible.
double audible_seconds(const std::vector<float>& stereo) {
    constexpr std::size_t kBlock = 2 * kMonitorRate / 1000;
    std::size_t blocks = 0;
    for (std::size_t start = 0; start + kBlock <= stereo.size(); start += kBlock) {
        float peak = 0;
        for (std::size_t i = start; i < start + kBlock; i += 2) peak = std::max(peak, std::abs(stereo[i]));
        blocks += peak > kAudible;
    }
    return static_cast<double>(blocks) / 1000.0;
}

class RemotePlaythrough : public CompanionMediaTest {
protected:
    void SetUp() override {
        try {
            daemon = std::make_unique<PulseDaemon>(std::initializer_list<NullSink>{{"remote", "Remote"}});
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no sound server: " << e.what();
        }
        CompanionMediaTest::SetUp();
        streamed("t1");
        mirrored("t1", "flac", std::nullopt, 4000);
        startup::install_detached_queues(*harness.app);
        ASSERT_TRUE(startup::start_engine(*harness.app, nullptr));
        engine_started = true;
        startup::install_remote_playback(*harness.app, state);
    }
    void TearDown() override {
        if (engine_started) {
            audio::shutdown_audio(*harness.app);
            if (const auto out = harness.app->state->try_get<audio::EngineOutput>()) out->close();
        }
        CompanionMediaTest::TearDown();
    }

    // Plays t1 and records the sink until the tone has sounded for `seconds`.
    std::vector<float> record_play(const std::string& name, double seconds) {
        const auto capture = tmp.path() / (name + ".raw");
        Program recording(Launch{{"parec", "--device=remote.monitor", "--format=s16le",
                                  "--rate=" + std::to_string(kMonitorRate), "--channels=2", "--raw",
                                  "--latency-msec=10"},
                                 program_env(tmp.path() / ("parec-" + name)), capture, tmp.path() / (name + ".err")});
        EXPECT_TRUE(wait_until([&] { return fs::exists(capture) && fs::file_size(capture) > kMonitorRate * 4 / 5; }, 5s));
        EXPECT_TRUE(Succeeds(harness.call("remote_play_tracks", R"({"trackIds":["t1"],"startIndex":0})"), "null"));
        const bool sounded = wait_until([&] { return audible_seconds(captured_samples(capture)) >= seconds; }, 15s);
        recording.stop(SIGTERM);
        EXPECT_TRUE(sounded) << name << ": audible for " << audible_seconds(captured_samples(capture)) << " s";
        return captured_samples(capture);
    }
    fs::path cached_copy() const {
        return state->paths().remote_stream_dir(profile_id) /
               remote_library::transfers::stream_cache_name("t1", "raw", 0, "flac");
    }
    std::size_t stream_requests() {
        std::size_t n = 0;
        for (const auto& line : peer->request_lines()) n += line.starts_with("GET /api/v2/stream/");
        return n;
    }

    // Declared first so that it outlives the engine's output.
    std::unique_ptr<PulseDaemon> daemon;
    bool engine_started = false;
};

TEST_F(RemotePlaythrough, TheStreamSoundsAsTheFileDecodesAndIsCachedForTheNextPlay) {
    const auto local = ffmpeg_decode(media() / "song.flac", 2, kMonitorRate);
    const double left = tone_hz(local, 0, kMonitorRate);
    const double right = tone_hz(local, 1, kMonitorRate);
    ASSERT_NEAR(left, 440, 5);
    ASSERT_NEAR(right, 660, 5);

    const auto streamed_play = record_play("stream", 3.5);
    EXPECT_NEAR(tone_hz(streamed_play, 0, kMonitorRate), left, left * 0.02);
    EXPECT_NEAR(tone_hz(streamed_play, 1, kMonitorRate), right, right * 0.02);
    EXPECT_GE(stream_requests(), 1U);
    // The whole body was read: the copy is the file.
    ASSERT_TRUE(wait_until([&] { return fs::exists(cached_copy()); }, 5s));
    EXPECT_EQ(b3sum_of(cached_copy()), b3sum_of(media() / "song.flac"));

    const auto streams_before = stream_requests();
    const auto cached_play = record_play("cached", 1.0);
    EXPECT_NEAR(tone_hz(cached_play, 0, kMonitorRate), left, left * 0.02);
    EXPECT_EQ(stream_requests(), streams_before);
}

TEST_F(RemotePlaythrough, AnUndecodableCachedCopyIsDeletedAndTheStreamPlays) {
    fs::create_directories(cached_copy().parent_path());
    std::ofstream(cached_copy(), std::ios::binary) << std::string(4096, '\x7f');
    const auto played = record_play("fallback", 1.0);
    EXPECT_NEAR(tone_hz(played, 1, kMonitorRate), 660, 660 * 0.02);
    EXPECT_FALSE(fs::exists(cached_copy()) && fs::file_size(cached_copy()) == 4096);
    EXPECT_GE(stream_requests(), 1U);
}

TEST_F(RemotePlaythrough, AStreamCutOffHalfWayFailsTheTrackAndKeepsTheQueue) {
    peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":"/half"}}],
                  "GET /half":[{"fixture":"song.flac","drop":true}]})");
    harness.take_events();
    EXPECT_TRUE(Succeeds(harness.call("remote_play_tracks", R"({"trackIds":["t1"],"startIndex":0})"), "null"));
    const auto failed = [&] {
        for (const auto& e : harness.take_events())
            if (e.name == "player:error") return true;
        return false;
    };
    EXPECT_TRUE(wait_until(failed, 15s));
    const auto queues = harness.app->state->try_get<queue::DetachedQueues>();
    ASSERT_TRUE(queues);
    EXPECT_TRUE(queues->remote_session->is_active());
    EXPECT_FALSE(fs::exists(cached_copy()));
}

}  // namespace
}  // namespace larkspin::test
