// A profile switch through the running program while music plays: playback
// stops, the detached play queues empty, the new profile's queue and sound
// settings take over (the engine's speed, and the speed the music is heard at),
// and switching back brings the first profile's back, with the place it was left
// at, whether or not the program was restarted in between.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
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
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program->report();
        fs::copy(test::tone_album(), music);
        ASSERT_EQ(test::scan_new_library(dir.path(), db, music).status, 0);
        std::istringstream ids(test::sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; ids >> id;) tracks.push_back(id);
        ASSERT_EQ(tracks.size(), 3U);
    }
    void TearDown() override { EXPECT_EQ(program->stop(SIGTERM), 0); }

    // Stops the program as a user does and starts it again on the same folders.
    void restart() {
        ASSERT_EQ(program->stop(SIGTERM), 0) << program->report();
        program.reset();
        program.emplace(dir.path());
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
    }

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
    std::optional<test::Program> program{std::in_place, dir.path()};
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

// A profile left while it played keeps the place it was left at: the track, the
// position (not the last periodic save, up to ten seconds older) and the queue's
// cursor, which player_resume_last then plays from.
class ProfileSwitchPlace : public ProfileSwitchProcess, public ::testing::WithParamInterface<bool> {
protected:
    bool on_track(const std::string& now, std::int64_t track) {
        return now.find(R"("current_track":{"id":)" + std::to_string(track) + ",") != std::string::npos;
    }
};

TEST_P(ProfileSwitchPlace, SwitchingBackResumesWhereTheProfileWasLeft) {
    const bool restart_between = GetParam();
    ok("player_play_tracks", R"({"sourceType":"album","trackIds":[)" + std::to_string(tracks[0]) + "," +
                                 std::to_string(tracks[1]) + "," + std::to_string(tracks[2]) +
                                 R"(],"startIndex":1})");
    double left_at = 0;
    ASSERT_TRUE(test::wait_until(
        [&] {
            const auto now = state();
            left_at = number_in(now, "position_ms");
            return now.find(R"("state":"playing")") != std::string::npos && on_track(now, tracks[1]) &&
                   left_at >= 3000;
        },
        30s))
        << state();
    const std::string second = ok("create_profile", R"({"input":{"name":"Second"}})");
    const auto second_id = static_cast<std::int64_t>(number_in(second, "id"));
    ok("switch_profile", R"({"profileId":)" + std::to_string(second_id) + "}");
    // The second profile's library has tracks under the same ids: none of them
    // was played there, so the player names none.
    const fs::path second_db = db.parent_path().parent_path() / std::to_string(second_id) / "data.db";
    const fs::path second_music = dir.path() / "second-music";
    fs::copy(test::tone_album(), second_music);
    ASSERT_EQ(test::scan_new_library(dir.path(), second_db, second_music).status, 0);
    EXPECT_EQ(test::sqlite_answer(second_db, "SELECT count(*) FROM track WHERE id = " + std::to_string(tracks[1]) + ";"),
              "1");
    EXPECT_EQ(state().find(R"("current_track":{)"), std::string::npos) << state();
    if (restart_between) {
        restart();
        if (HasFatalFailure()) return;
    }
    ok("switch_profile", R"({"profileId":1})");

    const std::string back = state();
    EXPECT_NE(back.find(R"("state":"idle")"), std::string::npos) << back;
    EXPECT_TRUE(on_track(back, tracks[1])) << back;
    EXPECT_GE(number_in(back, "position_ms"), left_at) << back;
    EXPECT_EQ(number_in(ok("player_get_queue", "{}"), "current_index"), 1);

    ok("player_resume_last", "{}");
    std::string resumed;
    ASSERT_TRUE(test::wait_until(
        [&] {
            resumed = state();
            return resumed.find(R"("state":"playing")") != std::string::npos;
        },
        20s))
        << resumed;
    EXPECT_TRUE(on_track(resumed, tracks[1])) << resumed;
    EXPECT_GE(number_in(resumed, "position_ms"), left_at) << resumed;
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutARestart, ProfileSwitchPlace, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RestartedBetween" : "WithoutRestart"; });

}  // namespace
}  // namespace larkspin
