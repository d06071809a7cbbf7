// A hang-up (the terminal that ran the program closed) through the real
// program: it exits in order, as for SIGTERM, keeping the place that played and
// removing the interface's file, also when the hang-up comes twice; started with the hang-up ignored (nohup), it
// plays on and keeps answering.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/program.hpp"
#include "support/program_json.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::call;

// Execs the program with SIGHUP's disposition set as the first argument says,
// as a shell (or nohup) that starts it does.
constexpr const char* kStartWithHangup = R"PY(
import os, signal, sys
signal.signal(signal.SIGHUP, signal.SIG_IGN if sys.argv[1] == 'ignored' else signal.SIG_DFL)
os.execv(sys.argv[2], sys.argv[2:])
)PY";

test::Launch launch_with_hangup(const fs::path& root, bool ignored) {
    test::Launch launch = test::program_launch(root);
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", kStartWithHangup, ignored ? "ignored" : "default"};
    argv.insert(argv.end(), launch.argv.begin(), launch.argv.end());
    launch.argv = std::move(argv);
    return launch;
}

class Hangup : public ::testing::Test {
protected:
    void start(bool ignored) {
        program.emplace(launch_with_hangup(dir.path(), ignored));
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        ASSERT_TRUE(fs::exists(info_file)) << program->report();
    }
    void TearDown() override {
        if (program && !program->exit_status()) {
            EXPECT_EQ(program->stop(SIGTERM), 0) << program->report();
        }
    }

    wire::Value state() { return test::call_json(dir.path(), program->env(), "player_get_state", "{}"); }

    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    test::TempDir dir;
    fs::path info_file = dir.path() / "run" / "larkspin" / "bridge.json";
    std::optional<test::Program> program;
};

TEST_F(Hangup, EndsTheProgramInOrderKeepingThePlaceThatPlayed) {
    start(false);
    if (HasFatalFailure()) return;
    const fs::path db = test::wait_for_profile_db(dir.path());
    ASSERT_FALSE(db.empty()) << program->report();
    const fs::path music = dir.path() / "music";
    fs::copy(test::tone_album(), music);
    ASSERT_EQ(test::scan_new_library(dir.path(), db, music).status, 0);
    std::istringstream ids(test::sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
    std::vector<std::int64_t> tracks;
    for (std::int64_t id = 0; ids >> id;) tracks.push_back(id);
    ASSERT_EQ(tracks.size(), 3U);
    const auto played = call(dir.path(), "player_play_tracks",
                             R"({"sourceType":"album","trackIds":[)" + std::to_string(tracks[0]) + "," +
                                 std::to_string(tracks[1]) + R"(],"startIndex":1})");
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    double heard = 0;
    ASSERT_TRUE(test::wait_until(
        [&] {
            const auto now = state();
            heard = now["position_ms"].number().value_or(0);
            return now["state"] == wire::Value("playing") && heard >= 2000;
        },
        30s))
        << program->report();

    // Twice, as a closing terminal and the shell it ran both send it: the second
    // does not cut the orderly exit short.
    ASSERT_EQ(kill(program->pid(), SIGHUP), 0);
    ASSERT_TRUE(test::wait_until(
        [&] { return test::line_with(test::program_logs(dir.path()), "exit requested") != ""; }, 10s))
        << program->report();
    EXPECT_EQ(program->stop(SIGHUP), 0) << program->report();
    const std::string logs = test::program_logs(dir.path());
    EXPECT_NE(test::line_with(logs, "exit requested").find("signal=1"), std::string::npos) << logs;
    EXPECT_FALSE(fs::exists(info_file));
    EXPECT_EQ(test::sqlite_answer(db, "SELECT value FROM profile_setting WHERE key = 'player.last_track_id';"),
              std::to_string(tracks[1]));
    // Where it was heard last, not where the periodic save (up to ten seconds
    // older) or an earlier run left it.
    const auto saved = test::sqlite_answer(db, "SELECT value FROM profile_setting WHERE key = 'player.last_position_ms';");
    EXPECT_GE(std::stod(saved.empty() ? "0" : saved), heard);
}

TEST_F(Hangup, StartedWithTheHangupIgnoredTheProgramPlaysOn) {
    start(true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(program->pid(), SIGHUP), 0);
    // The answer comes after the signal was taken or passed by.
    const auto info = call(dir.path(), "get_app_info", "{}");
    EXPECT_EQ(info.status, 0) << info.out << info.err;
    EXPECT_FALSE(program->exit_status()) << program->report();
    EXPECT_TRUE(fs::exists(info_file));
    EXPECT_EQ(test::line_with(test::program_logs(dir.path()), "exit requested"), "");
}

}  // namespace
}  // namespace larkspin
