// The running program started where no sound server runs: a play command and
// the test tone fail at once, saying that no sound server was reached, instead
// of answering as if they played, and once a private sound server runs, the next
// play command is heard on its null sink without a restart.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;

// The root mean square of the left channel, full scale 1.0.
double left_level(const std::vector<std::int16_t>& interleaved) {
    double sum = 0;
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) sum += double(interleaved[2 * i]) * interleaved[2 * i];
    return frames == 0 ? 0 : std::sqrt(sum / double(frames)) / 32768.0;
}

TEST(PlayerSoundServer, APlayWithoutASoundServerFailsAndTheNextOneAfterItStartsIsHeard) {
    test::TempDir dir;
    // Where the sound server will listen once it runs; nothing does yet.
    const auto socket = dir.path() / "pulse-native";
    auto launch = test::program_launch(
        dir.path(), test::program_env(dir.path(), {"PULSE_SERVER=unix:" + socket.string()}, {"PULSE_"}));
    test::Program program(launch);
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();

    std::filesystem::path db;
    ASSERT_TRUE(test::wait_until([&] { return !(db = test::find_file_named(dir.path() / "data", "data.db")).empty(); }, 10s));
    ASSERT_TRUE(test::wait_until(
        [&] { return call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 10s));
    const auto music = dir.path() / "music";
    std::filesystem::copy(test::tone_album(), music);
    test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                            "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
    ASSERT_EQ(call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})").status, 0);
    std::istringstream rows(test::sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
    std::vector<std::int64_t> tracks;
    for (std::int64_t id = 0; rows >> id;) tracks.push_back(id);
    ASSERT_FALSE(tracks.empty());
    const std::string play = R"({"sourceType":"album","sourceId":1,"trackIds":[)" + std::to_string(tracks[0]) +
                             R"(],"startIndex":0})";
    const auto playing = [&] {
        const auto s = call(dir.path(), "player_get_state", "{}").out;
        return s.find(R"("state":"playing")") != std::string::npos &&
               s.find(R"("current_track":{"id":)" + std::to_string(tracks[0]) + ",") != std::string::npos;
    };

    const std::string no_server = R"("audio error: no sound server was reached: Connection refused")";
    const auto refused = call(dir.path(), "player_play_tracks", play);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, no_server);
    const auto tone = call(dir.path(), "player_play_test_tone");
    EXPECT_EQ(tone.status, 1);
    EXPECT_EQ(tone.out, no_server);
    EXPECT_FALSE(playing());
    EXPECT_NE(test::program_logs(dir.path()).find("failed to open audio output at startup"), std::string::npos);

    test::PulseDaemon pulse({test::NullSink{"alpha", "Alpha"}}, socket);
    const auto played = call(dir.path(), "player_play_tracks", play);
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_TRUE(test::wait_until(playing, 10s)) << call(dir.path(), "player_get_state", "{}").out;
    // The engine reports playing a little before the sink carries the sound.
    EXPECT_TRUE(test::wait_until([&] { return left_level(pulse.record("alpha", 200)) > 0.02; }, 5s));
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
