// The running program started where no sound server runs: a play command and
// the test tone fail at once, saying that no sound server was reached, instead
// of answering as if they played, while the settings and the transport take
// effect as they would with one; once a private sound server runs, the next play
// command is heard on its null sink without a restart, at the volume set before.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;

const std::string kNoServer = R"("audio error: no sound server was reached: Connection refused")";

// The root mean square of the left channel, full scale 1.0.
double left_level(const std::vector<std::int16_t>& interleaved) {
    double sum = 0;
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) sum += double(interleaved[2 * i]) * interleaved[2 * i];
    return frames == 0 ? 0 : std::sqrt(sum / double(frames)) / 32768.0;
}

// The program, started with its sound server pointed at a socket where nothing
// listens yet (`at` when given, where a server may already run), and a scanned
// library of the tone album.
struct SilentStart {
    explicit SilentStart(const std::filesystem::path& at = {})
        : socket(at.empty() ? sockets.path() / "pulse-native" : at),
          program(test::program_launch(
              dir.path(), test::program_env(dir.path(), {"PULSE_SERVER=unix:" + socket.string()}, {"PULSE_"}))) {}

    void set_up_library() {
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        std::filesystem::path db;
        ASSERT_TRUE(
            test::wait_until([&] { return !(db = test::find_file_named(dir.path() / "data", "data.db")).empty(); }, 10s));
        ASSERT_TRUE(test::wait_until(
            [&] { return call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 10s));
        const auto music = dir.path() / "music";
        std::filesystem::copy(test::tone_album(), music);
        test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                                "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
        ASSERT_EQ(call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})").status, 0);
        std::istringstream rows(test::sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; rows >> id;) tracks.push_back(id);
        ASSERT_FALSE(tracks.empty());
    }

    std::string play_args() const {
        return R"({"sourceType":"album","sourceId":1,"trackIds":[)" + std::to_string(tracks[0]) +
               R"(],"startIndex":0})";
    }

    bool playing() const {
        const auto s = call(dir.path(), "player_get_state", "{}").out;
        return s.find(R"("state":"playing")") != std::string::npos &&
               s.find(R"("current_track":{"id":)" + std::to_string(tracks[0]) + ",") != std::string::npos;
    }

    std::string state() const { return call(dir.path(), "player_get_state", "{}").out; }

    std::int64_t position_ms() const {
        const auto answer = test::parse_json_or_null(state());
        const auto* ms = answer["position_ms"].if_int();
        return ms ? *ms : -1;
    }

    // Playing, and the position moves on by half a second: the output is heard.
    bool heard_playing() const {
        if (!test::wait_until([&] { return playing(); }, 10s)) return false;
        const auto from = position_ms();
        return test::wait_until([&] { return position_ms() >= from + 500; }, 10s);
    }

    test::TempDir dir;
    test::TempDir sockets{test::short_plain_base()};
    std::filesystem::path socket;  // where the sound server will listen once it runs
    test::Program program;
    std::vector<std::int64_t> tracks;
};

TEST(PlayerSoundServer, APlayWithoutASoundServerFailsAndTheNextOneAfterItStartsIsHeard) {
    SilentStart s;
    ASSERT_NO_FATAL_FAILURE(s.set_up_library());
    const auto refused = call(s.dir.path(), "player_play_tracks", s.play_args());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, kNoServer);
    const auto tone = call(s.dir.path(), "player_play_test_tone");
    EXPECT_EQ(tone.status, 1);
    EXPECT_EQ(tone.out, kNoServer);
    EXPECT_FALSE(s.playing());
    EXPECT_NE(test::program_logs(s.dir.path()).find("failed to open audio output at startup"), std::string::npos);

    test::PulseDaemon pulse({test::NullSink{"alpha", "Alpha"}}, s.socket);
    const auto played = call(s.dir.path(), "player_play_tracks", s.play_args());
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_TRUE(test::wait_until([&] { return s.playing(); }, 10s))
        << call(s.dir.path(), "player_get_state", "{}").out;
    // The engine reports playing a little before the sink carries the sound.
    EXPECT_TRUE(test::wait_until([&] { return left_level(pulse.record("alpha", 200)) > 0.02; }, 5s));
    EXPECT_EQ(s.program.stop(SIGTERM), 0) << s.program.report();
}

TEST(PlayerSoundServer, WithoutASoundServerOnlyWhatNeedsSoundIsRefusedAndTheVolumeSetMeanwhileIsHeard) {
    SilentStart s;
    ASSERT_NO_FATAL_FAILURE(s.set_up_library());
    struct Case {
        const char* command;
        std::string args;
        int status;
        std::string answer;
    };
    const Case cases[] = {
        {"player_set_volume", R"({"value":0.2})", 0, "null"},
        {"player_set_crossfade", R"({"seconds":2})", 0, "null"},
        {"player_set_balance", R"({"value":0})", 0, "null"},
        {"player_pause", "{}", 0, "null"},
        {"player_resume", "{}", 0, "null"},
        {"player_seek", R"({"ms":1000})", 0, "null"},
        {"player_stop", "{}", 0, "null"},
        {"player_play_tracks", s.play_args(), 1, kNoServer},
        {"player_play_test_tone", "{}", 1, kNoServer},
        {"player_list_output_devices", "{}", 1,
         R"("audio error: enumerate output devices: no sound server was reached: Connection refused")"},
    };
    for (const auto& c : cases) {
        const auto answer = call(s.dir.path(), c.command, c.args);
        EXPECT_EQ(answer.status, c.status) << c.command;
        EXPECT_EQ(answer.out, c.answer) << c.command << answer.err;
    }
    const auto state = call(s.dir.path(), "player_get_state", "{}").out;
    EXPECT_NE(state.find(R"("volume":0.2,)"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("state":"idle")"), std::string::npos) << state;

    // The sound server comes up: the play is heard at the volume set before, which
    // the next change of volume then raises fourfold.
    test::PulseDaemon pulse({test::NullSink{"alpha", "Alpha"}}, s.socket);
    const auto played = call(s.dir.path(), "player_play_tracks", s.play_args());
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    ASSERT_TRUE(test::wait_until([&] { return s.playing(); }, 10s))
        << call(s.dir.path(), "player_get_state", "{}").out;
    ASSERT_TRUE(test::wait_until([&] { return left_level(pulse.record("alpha", 200)) > 0.005; }, 5s));
    // A capture of its own, so that none of it is from before the sound began.
    const double quiet = left_level(pulse.record("alpha", 300));
    ASSERT_EQ(call(s.dir.path(), "player_set_volume", R"({"value":0.8})").status, 0);
    EXPECT_TRUE(test::wait_until([&] { return left_level(pulse.record("alpha", 200)) > 3 * quiet; }, 5s))
        << "level at volume 0.2: " << quiet;
    EXPECT_EQ(s.program.stop(SIGTERM), 0) << s.program.report();
}

// The stream a sink plays into for this program: a line per sink input.
bool has_sink_input(const std::string& sink) {
    const auto sinks = test::PulseDaemon::output_of("pactl list short sinks");
    std::istringstream rows(sinks);
    std::string index, name, line;
    while (std::getline(rows, line)) {
        std::istringstream row(line);
        if (row >> index >> name && name == sink) break;
        index.clear();
    }
    if (index.empty()) return false;
    std::istringstream inputs(test::PulseDaemon::output_of("pactl list short sink-inputs"));
    while (std::getline(inputs, line)) {
        std::istringstream row(line);
        std::string input, on;
        if (row >> input >> on && on == index) return true;
    }
    return false;
}

// The sound server stops under a playing track and starts again on the same
// socket. While it is down a play fails as at a start without one; once it is
// back the next play is heard with nothing else done, and a new default device
// chosen on it is followed, as before the restart.
TEST(PlayerSoundServer, AServerThatStopsAndStartsAgainUnderThePlayerIsPlayedAndFollowedOnceBack) {
    test::TempDir sockets{test::short_plain_base()};
    const auto socket = sockets.path() / "pulse-native";
    std::optional<test::PulseDaemon> pulse;
    pulse.emplace(std::initializer_list<test::NullSink>{{"alpha", "Alpha"}}, socket);
    SilentStart s(socket);
    ASSERT_NO_FATAL_FAILURE(s.set_up_library());
    ASSERT_EQ(call(s.dir.path(), "player_play_tracks", s.play_args()).status, 0);
    ASSERT_TRUE(s.heard_playing()) << s.state();

    pulse.reset();
    const auto lost_at = std::chrono::steady_clock::now();
    // The output's stream ends with the server: the player pauses and says why.
    ASSERT_TRUE(test::wait_until([&] { return s.state().find(R"("state":"paused")") != std::string::npos; }, 10s))
        << s.state();
    const auto refused = call(s.dir.path(), "player_play_tracks", s.play_args());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, kNoServer);

    pulse.emplace(std::initializer_list<test::NullSink>{{"alpha", "Alpha"}, {"beta", "Beta"}}, socket);
    const auto played = call(s.dir.path(), "player_play_tracks", s.play_args());
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_TRUE(s.heard_playing()) << s.state();
    EXPECT_TRUE(test::wait_until([&] { return has_sink_input("alpha"); }, 5s));
    EXPECT_TRUE(test::wait_until([&] { return left_level(pulse->record("alpha", 200)) > 0.02; }, 5s));

    // A new default within three seconds of a device loss is left to that loss's
    // own recovery, by design: the change is made once that window has closed.
    std::this_thread::sleep_until(lost_at + 4s);
    ASSERT_EQ(test::PulseDaemon::run("pactl set-default-sink beta"), 0);
    EXPECT_TRUE(test::wait_until([&] { return has_sink_input("beta"); }, 15s))
        << test::PulseDaemon::output_of("pactl list short sink-inputs");
    EXPECT_TRUE(test::wait_until([&] { return left_level(pulse->record("beta", 200)) > 0.02; }, 5s));
    EXPECT_EQ(s.program.stop(SIGTERM), 0) << s.program.report();
}

}  // namespace
}  // namespace larkspin
