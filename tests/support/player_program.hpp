#pragma once
// The running program with a private sound server (one null sink, "alpha") and
// a library scanned from a folder of tracks the test made: the set-up that the
// process tests of the player share.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

// What one answer of "player_get_state" says plays.
struct Shown {
    std::string state;
    std::optional<std::int64_t> track;
};

inline Shown shown_in(const std::string& answer) {
    const auto value = parse_json_or_null(answer);
    Shown out;
    if (const auto* s = value["state"].if_string()) out.state = *s;
    if (const auto* id = value["current_track"]["id"].if_int()) out.track = *id;
    return out;
}

class PlayerProgram : public ::testing::Test {
protected:
    // Waits for the program and its first profile, copies `album` in as library
    // 1 and scans it; `tracks` then holds the ids in file name order.
    void start_with(const std::filesystem::path& album, std::size_t expected_tracks) {
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        // The first run makes its default profile once the bridge is up.
        db = wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program.report();
        const auto music = dir.path() / "music";
        std::filesystem::copy(album, music);
        const auto scanned = scan_new_library(dir.path(), db, music);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        std::istringstream ids(sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; ids >> id;) tracks.push_back(id);
        ASSERT_EQ(tracks.size(), expected_tracks);
    }

    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0); }

    PulseDaemon pulse{{NullSink{"alpha", "Alpha"}}};
    TempDir dir;
    Program program{dir.path()};
    std::filesystem::path db;
    std::vector<std::int64_t> tracks;
};

}  // namespace larkspin::test
