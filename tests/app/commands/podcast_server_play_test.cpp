// A server-held episode played for real: the companion-server stand-in lists a
// stored episode, hands out a stream ticket to an MP3 made by ffmpeg that it
// serves with byte ranges, "podcast_server_play" starts it on the engine that
// start-up builds, and a private sound server's null sink is recorded while it
// plays. The recording must carry the tone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/audio/engine_output.hpp"
#include "app/audio/exit_drain.hpp"
#include "app/commands/podcast/podcast_commands.hpp"
#include "app/startup/engine_start.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/startup/podcast_setup.hpp"
#include "harness.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/companion_profile.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

constexpr int kMonitorRate = 48000;
constexpr int kBlockFrames = kMonitorRate / 1000;  // 1 ms
constexpr float kAudiblePeak = 0.05F;
constexpr int kAudibleMsWanted = 600;  // of the 2 s tone

// Milliseconds of the recording (s16le stereo) whose peak is above kAudiblePeak.
int audible_ms(const std::filesystem::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frames = raw.size() / 4;
    int audible = 0;
    for (std::size_t block = 0; (block + 1) * kBlockFrames <= frames; ++block) {
        float peak = 0;
        for (int i = 0; i < kBlockFrames; ++i) {
            std::int16_t left = 0;
            std::memcpy(&left, raw.data() + (block * kBlockFrames + static_cast<std::size_t>(i)) * 4, 2);
            peak = std::max(peak, std::abs(static_cast<float>(left) / 32768.0F));
        }
        audible += peak > kAudiblePeak ? 1 : 0;
    }
    return audible;
}

class PodcastServerPlaythrough : public CompanionProfileTest {
protected:
    void TearDown() override {
        if (engine_started) {
            audio::shutdown_audio(*h.app);
            if (const auto out = h.app->state->try_get<audio::EngineOutput>()) out->close();
        }
        CompanionProfileTest::TearDown();
    }

    // Declared first so that it outlives the engine's output.
    std::unique_ptr<PulseDaemon> daemon;
    CommandHarness h;
    bool engine_started = false;
};

TEST_F(PodcastServerPlaythrough, AStoredEpisodeSoundsFromItsTicket) {
    try {
        daemon = std::make_unique<PulseDaemon>(std::initializer_list<NullSink>{{"podcast", "Podcast"}});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no sound server: " << e.what();
    }
    ASSERT_TRUE(run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a", "libmp3lame", "-b:a",
                          "128k", (tmp.path() / "media" / "tone.mp3").string()}));
    podcasts_enabled(true);
    sign_in_here();
    peer->plan(R"({"GET /api/v2/podcasts/ch": [{"json": {"id": "ch", "title": "Morning Show", "episode_count": 1,
                      "episodes": [{"id": "ep", "channel_id": "ch", "channel_title": "Morning Show", "title": "Tone",
                                    "status": "completed", "duration_ms": 2000, "content_type": "audio/mpeg"}]}}],
                  "POST /api/v2/tracks/ep/stream-ticket": [{"json": {"url": "/api/v2/media/tone.mp3"}}]})");

    h.app->state->manage(state);
    h.app->state->manage(seal);
    commands::register_podcast_server_commands(h.table);
    startup::install_detached_queues(*h.app);
    ASSERT_TRUE(startup::start_engine(*h.app, nullptr));
    engine_started = true;
    startup::install_podcast_playback(*h.app, state);

    const auto capture = tmp.path() / "capture.raw";
    Program recording(Launch{{"parec", "--device=podcast.monitor", "--format=s16le",
                              "--rate=" + std::to_string(kMonitorRate), "--channels=2", "--raw", "--latency-msec=10"},
                             program_env(tmp.path() / "parec"), capture, tmp.path() / "parec.err"});
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(capture) &&
                                        std::filesystem::file_size(capture) > kMonitorRate * 4 / 5; },
                           5s));

    EXPECT_TRUE(Succeeds(h.call("podcast_server_play", R"({"channelId":"ch","episodeId":"ep"})"), "null"));
    const bool sounded = wait_until([&] { return audible_ms(capture) >= kAudibleMsWanted; }, 10s);
    recording.stop(SIGTERM);
    EXPECT_TRUE(sounded) << "audible for " << audible_ms(capture) << " ms only";
    const auto lines = peer->request_lines();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[0], "GET /api/v2/podcasts/ch");
    EXPECT_EQ(lines[1], "POST /api/v2/tracks/ep/stream-ticket");
    EXPECT_EQ(lines[2], "GET /api/v2/media/tone.mp3");
}

}  // namespace
}  // namespace larkspin::test
