// A stream played for real: an MP3 made by ffmpeg is served over HTTP on the
// loopback address by a python3 http.server child, "player_play_url" starts it on
// the engine that start-up builds, and a private sound server's null sink is
// recorded while it plays. The recording must carry the tone; the answer is the
// stream's negative track id, and the detached play queues are ended.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../commands/harness.hpp"
#include "app/audio/engine_output.hpp"
#include "app/audio/exit_drain.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/startup/engine_start.hpp"
#include "app/startup/radio_setup.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/http_peers.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

constexpr int kMonitorRate = 48000;  // the null sink's own rate
constexpr int kMonitorBlockFrames = kMonitorRate / 1000;  // 1 ms
constexpr float kAudiblePeak = 0.05F;
constexpr int kAudibleMsWanted = 600;  // of the 2 s tone

// Milliseconds of the recording (s16le stereo) whose peak is above kAudiblePeak.
int audible_ms(const std::filesystem::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frames = raw.size() / 4;
    int audible = 0;
    for (std::size_t block = 0; (block + 1) * kMonitorBlockFrames <= frames; ++block) {
        float peak = 0;
        for (int i = 0; i < kMonitorBlockFrames; ++i) {
            std::int16_t left = 0;
            std::memcpy(&left, raw.data() + (block * kMonitorBlockFrames + static_cast<std::size_t>(i)) * 4, 2);
            peak = std::max(peak, std::abs(static_cast<float>(left) / 32768.0F));
        }
        audible += peak > kAudiblePeak ? 1 : 0;
    }
    return audible;
}

class StreamPlaythrough : public ::testing::Test {
protected:
    void TearDown() override {
        if (engine_started) {
            audio::shutdown_audio(*h.app);
            if (const auto out = h.app->state->try_get<audio::EngineOutput>()) out->close();
        }
    }

    // Declared first so that it outlives the engine's output.
    std::unique_ptr<test::PulseDaemon> daemon;
    test::TempDir dir;
    test::CommandHarness h;
    bool engine_started = false;
};

TEST_F(StreamPlaythrough, AStationServedOnLoopbackSoundsOnTheSink) {
    try {
        daemon = std::make_unique<test::PulseDaemon>(std::initializer_list<test::NullSink>{{"radio", "Radio"}});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no sound server: " << e.what();
    }
    const auto served = dir.path() / "served";
    std::filesystem::create_directories(served);
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a", "libmp3lame",
                                "-b:a", "128k", (served / "tone.mp3").string()}));

    const test::StaticHttpServer server(served, dir.path() / "server");
    ASSERT_FALSE(server.base().empty()) << server.log();
    const std::string& base = server.base();

    startup::install_radio(*h.app);
    commands::register_player_radio_commands(h.table);
    commands::register_radio_metadata_commands(h.table);
    ASSERT_TRUE(startup::start_engine(*h.app, nullptr));
    engine_started = true;
    const auto queues = h.app->state->try_get<queue::DetachedQueues>();
    ASSERT_TRUE(queues);
    queues->external_session->install({"/music/outside.flac"}, 0);
    queues->podcast_session->install({queue::PodcastQueueItem{}}, 0);

    const auto capture = dir.path() / "capture.raw";
    test::Program recording(test::Launch{{"parec", "--device=radio.monitor", "--format=s16le",
                                          "--rate=" + std::to_string(kMonitorRate), "--channels=2", "--raw",
                                          "--latency-msec=10"},
                                         test::program_env(dir.path() / "parec"), capture,
                                         dir.path() / "parec.err"});
    // The monitor delivers silence from the start; wait for some so the tone's
    // beginning is not lost to the recorder's own start.
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(capture) &&
                                              std::filesystem::file_size(capture) > kMonitorRate * 4 / 5; },
                                 5s));

    const auto answer =
        h.call("player_play_url", R"({"url":")" + base + R"(/tone.mp3","title":"Loopback FM","extHint":"mp3"})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_LT(std::stoll(answer.json), 0);
    EXPECT_FALSE(queues->external_session->is_active());
    EXPECT_FALSE(queues->podcast_session->is_active());

    const bool sounded = test::wait_until([&] { return audible_ms(capture) >= kAudibleMsWanted; }, 10s);
    recording.stop(SIGTERM);
    EXPECT_TRUE(sounded) << "audible for " << audible_ms(capture) << " ms only";
    bool playing = false;
    for (const auto& e : h.take_events())
        playing = playing || (e.name == "player:state" && e.payload_json.find("\"playing\"") != std::string::npos);
    EXPECT_TRUE(playing);

    // What the decoder published for the station is what the interface reads back.
    const auto now = h.call("get_current_radio_metadata", "{}");
    ASSERT_TRUE(now.ok) << now.json;
    EXPECT_NE(now.json.find(R"("title":"Loopback FM")"), std::string::npos) << now.json;
    EXPECT_NE(now.json.find(R"("track_id":)" + answer.json + ","), std::string::npos) << now.json;
}

}  // namespace
}  // namespace larkspin
