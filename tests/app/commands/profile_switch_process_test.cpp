// A profile switch through the running program while music plays: playback
// stops, the detached play queues empty, the new profile's queue and sound
// settings take over (the engine's speed, and the speed the music is heard at),
// and switching back brings the first profile's back.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::call;

// The number after "key": in a JSON answer; -1 when it is not there.
double number_in(const std::string& answer, const std::string& key) {
    const auto at = answer.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stod(answer.substr(at + key.size() + 3));
}

class ProfileSwitchProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program.report();
        fs::copy(test::tone_album(), music);
        ASSERT_EQ(test::scan_new_library(dir.path(), db, music).status, 0);
        std::istringstream ids(test::sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; ids >> id;) tracks.push_back(id);
        ASSERT_EQ(tracks.size(), 3U);
    }
    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0); }

    std::string state() { return call(dir.path(), "player_get_state", "{}").out; }
    bool playing() { return state().find(R"("state":"playing")") != std::string::npos; }
    double speed() { return std::stod(call(dir.path(), "player_get_speed", "{}").out); }
    std::string ok(const std::string& command, const std::string& args) {
        const auto r = call(dir.path(), command, args);
        EXPECT_EQ(r.status, 0) << command << ": " << r.out << r.err;
        return r.out;
    }
    // How fast the position moves against the wall clock while music plays.
    double heard_rate() {
        const auto t0 = std::chrono::steady_clock::now();
        const double p0 = number_in(state(), "position_ms");
        std::this_thread::sleep_for(1500ms);
        const double p1 = number_in(state(), "position_ms");
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return (p1 - p0) / wall;
    }

    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    test::TempDir dir;
    test::Program program{dir.path()};
    fs::path music = dir.path() / "music";
    fs::path outside = dir.path() / "elsewhere";
    fs::path db;
    std::vector<std::int64_t> tracks;
};

TEST_F(ProfileSwitchProcess, PlaybackStopsAndEachProfileBringsItsOwnQueueAndSound) {
    ok("player_set_speed", R"({"value":1.25})");
    ok("player_set_crossfade", R"({"seconds":4})");
    ok("player_play_tracks", R"({"sourceType":"album","trackIds":[)" + std::to_string(tracks[0]) + "," +
                                 std::to_string(tracks[1]) + R"(],"startIndex":0})");
    ASSERT_TRUE(test::wait_until([&] { return playing(); }, 10s)) << state();
    // A file opened from outside the library fills the external queue.
    fs::create_directories(outside);
    fs::copy_file(music / "03.flac", outside / "a.flac");
    fs::copy_file(music / "02.flac", outside / "b.flac");
    ok("player_play_paths", R"({"paths":[")" + (outside / "a.flac").string() + R"("]})");
    ASSERT_TRUE(test::wait_until([&] { return ok("player_get_external_queue", "{}") != "null"; }, 10s));
    ASSERT_TRUE(test::wait_until([&] { return playing(); }, 10s)) << state();
    const std::string second = ok("create_profile", R"({"input":{"name":"Second"}})");
    const auto second_id = std::to_string(static_cast<std::int64_t>(number_in(second, "id")));

    ok("switch_profile", R"({"profileId":)" + second_id + "}");
    // Read before anything else asks the player for its state.
    EXPECT_DOUBLE_EQ(speed(), 1.0);
    EXPECT_EQ(ok("player_get_external_queue", "{}"), "null");
    EXPECT_EQ(ok("podcast_get_queue", "{}"), "null");
    EXPECT_TRUE(test::wait_until([&] { return !playing(); }, 5s)) << state();
    EXPECT_EQ(number_in(ok("player_get_audio_settings", "{}"), "crossfade_ms"), 0) << ok("player_get_audio_settings", "{}");
    EXPECT_EQ(ok("player_get_queue", "{}").find(R"("track_id")"), std::string::npos);
    // Music on the second profile is heard at its own speed, not the first one's.
    ok("player_play_paths", R"({"paths":[")" + (outside / "b.flac").string() + R"("]})");
    ASSERT_TRUE(test::wait_until([&] { return playing(); }, 10s)) << state();
    EXPECT_LT(heard_rate(), 1.12);

    ok("switch_profile", R"({"profileId":1})");
    EXPECT_DOUBLE_EQ(speed(), 1.25);
    EXPECT_EQ(ok("player_get_external_queue", "{}"), "null");
    EXPECT_FALSE(playing());
    EXPECT_EQ(number_in(ok("player_get_audio_settings", "{}"), "crossfade_ms"), 4000);
    EXPECT_EQ(test::sqlite_answer(db, "SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM queue_item ORDER BY position);"),
              std::to_string(tracks[0]) + "," + std::to_string(tracks[1]));
}

}  // namespace
}  // namespace larkspin
