// Live stations played for real: a private icecast2 on the loopback address, fed
// by ffmpeg, plays through the engine that start-up builds into a private sound
// server's null sink, recorded by parec. The ingest's reconnect waits are
// shortened through the managed state so that a lost station fails quickly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json_value.hpp"

#include "../commands/harness.hpp"
#include "app/audio/engine_output.hpp"
#include "app/audio/exit_drain.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/startup/engine_start.hpp"
#include "app/startup/radio_setup.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/live/live_context.hpp"
#include "core/playback/live/current_timeshift.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/http_peers.hpp"
#include "support/log_capture.hpp"
#include "support/icecast_peer.hpp"
#include "support/program.hpp"
#include "support/sink_tones.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::live_station_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kSteps = 8;  // the tone station's cycle: 300, 400, ... 1000 Hz, one second each

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

const std::vector<std::string> kMp3{"-c:a", "libmp3lame", "-b:a", "128k", "-ac", "2"};
const std::vector<std::string> kVorbis{"-c:a", "libvorbis", "-q:a", "6", "-ac", "2", "-metadata", "title=Ogg Song",
                                       "-metadata", "artist=Ogg Artist"};
// One second of each of 300, 400, ... 1000 Hz, over and over.
const std::string kToneSteps = "aevalsrc=sin(2*PI*(300+100*mod(floor(t)\\,8))*t):s=44100";

class LiveStation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/icecast2")) GTEST_SKIP() << "icecast2 is not installed";
        try {
            daemon = std::make_unique<test::PulseDaemon>(std::initializer_list<test::NullSink>{{"radio", "Radio"}});
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no sound server: " << e.what();
        }
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        // A port found free can be taken by a parallel test before icecast binds
        // it; a fresh port on the next try gets past that race.
        bool started = false;
        std::string failures;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            const fs::path home = dir.path() / ("icecast" + std::to_string(attempt));
            icecast = std::make_unique<test::Icecast>(home, free_port());
            started = icecast->start();
            if (!started) failures += icecast->failure() + '\n';
        }
        ASSERT_TRUE(started) << "icecast did not start: " << failures;
        test::LogCapture::instance();
    }
    void TearDown() override {
        if (recording) recording->stop(SIGTERM);
        if (engine_started) {
            audio::shutdown_audio(*h.app);
            if (const auto out = h.app->state->try_get<audio::EngineOutput>()) out->close();
        }
        if (icecast) icecast->stop();
    }

    void start_player(live::IngestTimings timings = {}) {
        h.app->state->manage(std::make_shared<live::IngestTimings>(timings));
        startup::install_radio(*h.app);
        commands::register_player_radio_commands(h.table);
        commands::register_radio_metadata_commands(h.table);
        ASSERT_TRUE(startup::start_engine(*h.app, nullptr));
        engine_started = true;
        capture = dir.path() / "capture.raw";
        recording = test::record_sink("radio", capture);
        ASSERT_TRUE(recording);
    }

    std::string play(const std::string& url) {
        const auto answer = h.call("player_play_url", R"({"url":")" + url + R"(","title":"Loopback FM"})");
        EXPECT_TRUE(answer.ok) << answer.json;
        return answer.json;
    }

    // Every event so far, kept across calls.
    const std::vector<framework::Event>& events() {
        for (auto& e : h.take_events()) seen.push_back(std::move(e));
        return seen;
    }
    // Whether an event named `name` whose payload holds `part` came, from the
    // `from`th event on.
    bool saw(const std::string& name, const std::string& part, std::size_t from = 0) {
        const auto& all = events();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].name == name && all[i].payload_json.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<test::PulseDaemon> daemon;
    test::TempDir dir;
    test::CommandHarness h;
    std::unique_ptr<test::Icecast> icecast;
    std::unique_ptr<test::Program> recording;
    fs::path capture;
    bool engine_started = false;
    std::vector<framework::Event> seen;
};

TEST_F(LiveStation, Mp3AndOggStationsPlayAndTheirTitlesReachTheInterface) {
    struct Station {
        std::string mount;
        std::vector<std::string> codec;
        std::string format;
        std::string content_type;
        std::string source;
        double hz;
    };
    // Vorbis spends almost nothing on a pure tone; a little noise keeps the Ogg
    // station near a real one's rate, so its first pages arrive as soon.
    const std::vector<Station> stations{
        {"/live.mp3", kMp3, "mp3", "audio/mpeg", "sine=frequency=440:sample_rate=44100", 440},
        {"/live.ogg", kVorbis, "ogg", "application/ogg",
         "sine=frequency=660:sample_rate=44100[a];anoisesrc=a=0.02:r=44100[n];[a][n]amix=inputs=2:normalize=0[out0]", 660}};
    // Both stations are on the air before the player starts, as real ones are:
    // the server's burst on connect then fills the player's buffer at once
    // rather than in real time.
    for (const Station& station : stations)
        ASSERT_TRUE(icecast->feed(station.mount, station.source, station.codec, station.format, station.content_type))
            << station.mount << ": " << test::read_text(dir.path() / "icecast" / "feed.err");
    start_player();
    for (const Station& station : stations) {
        SCOPED_TRACE(station.mount);
        const std::size_t from = test::tone_blocks(capture).size();
        const int before = test::audible_ms(capture);
        const std::string track_id = play(icecast->url(station.mount));
        EXPECT_TRUE(test::wait_until([&] { return test::audible_ms(capture) - before >= 1500; }, 15s))
            << "audible for " << test::audible_ms(capture) - before << " ms only\n" << test::LogCapture::instance().text();
        EXPECT_NEAR(test::main_frequency(test::tone_blocks(capture), from), station.hz, 20.0);
        EXPECT_TRUE(saw("player:state", "\"playing\""));
        if (station.format == "ogg") {
            // The Ogg station's own comments name the song.
            EXPECT_TRUE(test::wait_until([&] { return saw("player:radio-metadata", R"("title":"Ogg Song","artist":"Ogg Artist")"); }, 10s));
        }
        if (station.format == "mp3") {
            ASSERT_TRUE(icecast->set_title(station.mount, "Some%20Artist%20-%20A%20Song"));
            EXPECT_TRUE(test::wait_until([&] { return saw("player:radio-metadata", R"("title":"A Song","artist":"Some Artist")"); }, 10s));
            const auto now = h.call("get_current_radio_metadata", "{}");
            ASSERT_TRUE(now.ok) << now.json;
            EXPECT_NE(now.json.find(R"("track_id":)" + track_id + R"(,"title":"A Song","artist":"Some Artist")"),
                      std::string::npos) << now.json;
            EXPECT_NE(now.json.find(R"("station_name":"Loopback FM")"), std::string::npos) << now.json;
        }
        icecast->stop_feed(station.mount);
    }
}

TEST_F(LiveStation, PausedStationResumesWhereItWasPausedAndReportsItsLag) {
    start_player();
    ASSERT_TRUE(icecast->feed("/steps.mp3", kToneSteps, kMp3, "mp3", "audio/mpeg"));
    const std::string track_id = play(icecast->url("/steps.mp3"));
    ASSERT_TRUE(test::wait_until([&] { return test::audible_ms(capture) >= 3000; }, 15s));
    const auto engine = h.app->state->try_get<audio::AudioEngine>();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->send(audio::AudioCmd::Pause{}));

    // Paused until the station's lag reaches 5 s: the live edge is then 5 steps on.
    auto lag_reached = [&] {
        for (const auto& e : events())
            if (e.name == "player:radio-timeshift" && test::parse_json(e.payload_json)["behind_ms"].number().value_or(0) >= 5000)
                return true;
        return false;
    };
    ASSERT_TRUE(test::wait_until(lag_reached, 15s));
    ASSERT_TRUE(engine->send(audio::AudioCmd::Resume{}));
    const int before_resume = test::audible_ms(capture);
    ASSERT_TRUE(test::wait_until([&] { return test::audible_ms(capture) - before_resume >= 2500; }, 15s));
    recording->stop(SIGTERM);
    recording.reset();

    // The steady step (three blocks alike) last heard before the silence of the
    // pause, and the first heard after it.
    const auto blocks = test::tone_blocks(capture);
    auto step_of = [](const test::ToneBlock& b) { return static_cast<int>(std::lround((b.hz - 300.0) / 100.0)); };
    std::size_t gap_start = 0;
    std::size_t gap_end = 0;
    for (std::size_t i = 0, run = 0; i < blocks.size(); ++i) {
        run = blocks[i].audible ? 0 : run + 1;
        if (run == 20 && gap_start == 0 && i > 25) gap_start = i - 19;  // two silent seconds after the first play
        if (gap_start != 0 && gap_end == 0 && blocks[i].audible) gap_end = i;
    }
    ASSERT_GT(gap_start, 0U);
    ASSERT_GT(gap_end, gap_start);
    std::optional<int> before;
    for (std::size_t i = gap_start; i >= 3 && !before; --i)
        if (blocks[i - 1].audible && blocks[i - 2].audible && blocks[i - 3].audible &&
            step_of(blocks[i - 1]) == step_of(blocks[i - 2]) && step_of(blocks[i - 2]) == step_of(blocks[i - 3]))
            before = step_of(blocks[i - 1]);
    std::optional<int> after;
    for (std::size_t i = gap_end; i + 2 < blocks.size() && !after; ++i)
        if (blocks[i].audible && blocks[i + 1].audible && blocks[i + 2].audible &&
            step_of(blocks[i]) == step_of(blocks[i + 1]) && step_of(blocks[i + 1]) == step_of(blocks[i + 2]))
            after = step_of(blocks[i]);
    ASSERT_TRUE(before && after);
    const int advanced = ((*after - *before) % kSteps + kSteps) % kSteps;
    EXPECT_LE(advanced, 1) << "before the pause: step " << *before << ", after: step " << *after;

    // While paused the lag grew by about a second per event, never faster.
    std::vector<std::uint64_t> lags;
    for (const auto& e : events())
        if (e.name == "player:radio-timeshift") {
            const auto payload = test::parse_json(e.payload_json);
            EXPECT_EQ(payload["track_id"].dump(), track_id);
            if (const auto behind = payload["behind_ms"].number(); behind && *behind > 0)
                lags.push_back(static_cast<std::uint64_t>(*behind));
        }
    ASSERT_GE(lags.size(), 4U);
    for (std::size_t i = 1; i < lags.size(); ++i) EXPECT_GE(lags[i], lags[i - 1] + 990) << "event " << i;

    // Stopping ends the station: its buffer records the end and the ingest lets go.
    const auto current = h.app->state->try_get<live::CurrentTimeshift>();
    ASSERT_TRUE(current);
    const std::weak_ptr<live::Timeshift> station = current->current();
    ASSERT_FALSE(station.expired());
    ASSERT_TRUE(engine->send(audio::AudioCmd::Stop{}));
    EXPECT_TRUE(test::wait_until([&] { return station.expired(); }, 10s));
}

TEST_F(LiveStation, RestartedServerIsRejoinedAndALostOneFailsAfterTheRetries) {
    live::IngestTimings timings;
    // 9.3 s of retries in all: room for the server's restart on a busy machine.
    timings.reconnect_waits = {300ms, 600ms, 1200ms, 2400ms, 4800ms};
    // On the air before the player starts, so the server's burst fills the
    // player's buffer at once.
    ASSERT_TRUE(icecast->feed("/live.mp3", "sine=frequency=440:sample_rate=44100", kMp3, "mp3", "audio/mpeg"));
    start_player(timings);
    auto& log = test::LogCapture::instance();
    const std::size_t reopened_before = log.count("radio stream reopened");
    const std::size_t lost_before = log.count("radio stream lost");
    play(icecast->url("/live.mp3"));
    ASSERT_TRUE(test::wait_until([&] { return test::audible_ms(capture) >= 1000; }, 15s));

    icecast->stop();
    ASSERT_TRUE(icecast->start()) << icecast->failure();
    ASSERT_TRUE(icecast->feed("/live.mp3", "sine=frequency=440:sample_rate=44100", kMp3, "mp3", "audio/mpeg"));
    ASSERT_TRUE(test::wait_until([&] { return log.count("radio stream reopened") > reopened_before; }, 15s))
        << log.text();
    const int rejoined_at = test::audible_ms(capture);
    EXPECT_TRUE(test::wait_until([&] { return test::audible_ms(capture) - rejoined_at >= 1500; }, 15s));
    EXPECT_EQ(log.count("radio stream lost"), lost_before);

    const std::size_t mark = events().size();
    // The station drops as soon as its feed stops, before the server is down.
    const auto lost_at = std::chrono::steady_clock::now();
    icecast->stop();
    ASSERT_TRUE(test::wait_until([&] { return saw("player:state", "\"idle\"", mark); }, 30s)) << log.text();
    EXPECT_GE(std::chrono::steady_clock::now() - lost_at, 9300ms);
    EXPECT_EQ(log.count("radio stream lost"), lost_before + 1);
    // The failure names the drop that started the retries, not a reconnect's error.
    EXPECT_TRUE(saw("player:error", "the station closed the stream", mark)) << log.text();
}

// An HLS station made by ffmpeg (AAC in MPEG-TS, one-second segments, growing
// while it plays) and served by a python3 http.server child plays through the
// engine with the decoder told its codec.
TEST(HlsStation, AnFfmpegMadeHlsStationSoundsOnTheSink) {
    std::unique_ptr<test::PulseDaemon> daemon;
    try {
        daemon = std::make_unique<test::PulseDaemon>(std::initializer_list<test::NullSink>{{"radio", "Radio"}});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no sound server: " << e.what();
    }
    test::TempDir dir;
    const fs::path www = dir.path() / "www";
    fs::create_directories(www);
    test::Program encoder(test::Launch{{"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                        "sine=frequency=550:sample_rate=44100", "-c:a", "aac", "-b:a", "128k", "-ac",
                                        "2", "-f", "hls", "-hls_time", "1", "-hls_list_size", "6", "-hls_flags",
                                        "delete_segments", (www / "live.m3u8").string()},
                                       test::program_env(dir.path() / "enc"), dir.path() / "enc.out",
                                       dir.path() / "enc.err"});
    const test::StaticHttpServer server(www, dir.path() / "server");
    ASSERT_FALSE(server.base().empty()) << server.log();
    // The player starts while the encoder writes its first segments.
    test::CommandHarness h;
    startup::install_radio(*h.app);
    commands::register_player_radio_commands(h.table);
    commands::register_radio_metadata_commands(h.table);
    ASSERT_TRUE(startup::start_engine(*h.app, nullptr));
    const fs::path capture = dir.path() / "capture.raw";
    const auto recording = test::record_sink("radio", capture);
    ASSERT_TRUE(recording);

    const std::string& base = server.base();
    // Three segments exist before the station is asked for.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(www / "live2.ts"); }, 15s)) << test::read_text(dir.path() / "enc.err");
    const auto answer = h.call("player_play_url", R"({"url":")" + base + R"(/live.m3u8","title":"Segments FM"})");
    EXPECT_TRUE(answer.ok) << answer.json;
    const bool sounded = test::wait_until([&] { return test::audible_ms(capture) >= 2500; }, 20s);
    recording->stop(SIGTERM);
    EXPECT_TRUE(sounded) << "audible for " << test::audible_ms(capture) << " ms only";
    EXPECT_NEAR(test::main_frequency(test::tone_blocks(capture), 0), 550.0, 20.0);
    audio::shutdown_audio(*h.app);
    if (const auto out = h.app->state->try_get<audio::EngineOutput>()) out->close();
}

}  // namespace
}  // namespace larkspin::live_station_test
