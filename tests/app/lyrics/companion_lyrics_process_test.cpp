// Lyrics of a companion-server track through the running program: a profile
// signed in to the companion stand-in, asked with `larkspin call`, answers the
// lyrics the server keeps for the track.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/companion_program.hpp"
#include "support/companion_server.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using test::headless_launch;
using test::sign_in_first_profile;

TEST(CompanionLyricsProcess, AServerTracksLyricsComeFromTheSignedInServer) {
    test::TempDir home;
    fs::create_directories(home.path() / "peer");
    test::CompanionServer server(home.path() / "peer");
    ASSERT_FALSE(server.base().empty());
    {
        test::Program first(headless_launch(home.path()));
        ASSERT_TRUE(test::wait_for_active_profile(first, home.path(), 1)) << first.report();
        ASSERT_EQ(first.stop(SIGTERM), 0) << first.report();
    }
    sign_in_first_profile(home.path(), server);
    server.plan(R"({"GET /api/v2/tracks/t%201/lyrics": [{"bearer": true, "json": {"structuredLyrics": [
        {"synced": true, "line": [{"start": 1000, "value": "from the server"}]}]}}]})");

    test::Program program(headless_launch(home.path()));
    ASSERT_TRUE(test::wait_for_active_profile(program, home.path(), 1)) << program.report();
    const auto answer = test::call(home.path(), "fetch_remote_lyrics",
                                   R"({"remoteTrackId":"t 1","artist":"Ann","title":"Song","durationMs":215000,)"
                                   R"("trackId":7})",
                                   program.env());
    EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
    EXPECT_EQ(answer.out, R"({"track_id":7,"content":"[00:01.00]from the server","format":"lrc","source":"api"})");
    // The program's own sync runs beside it; the lyrics were asked for once.
    const auto lines = server.request_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /api/v2/tracks/t%201/lyrics"), 1);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
