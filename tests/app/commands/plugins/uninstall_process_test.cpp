// Uninstalling a plug-in through the running program's bridge while something
// plays: a stream opened from an address (it may come from the plug-in) is
// stopped first, a library track plays on. The address serves one of the tone
// album's files from a local HTTP server; a private sound server plays both.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/http_peers.hpp"
#include "support/player_program.hpp"
#include "support/program.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::call;

constexpr const char* kStopLine = "stopping active URL stream before uninstall";

class UninstallProcess : public test::PlayerProgram {
protected:
    void SetUp() override { start_with(test::tone_album(), 3); }

    std::string state() { return call(dir.path(), "player_get_state", "{}").out; }
    bool playing() { return state().find(R"("state":"playing")") != std::string::npos; }
    test::RunResult uninstall(const std::string& id) {
        return call(dir.path(), "uninstall_plugin", R"({"pluginId":")" + id + R"("})");
    }
};

TEST_F(UninstallProcess, AStreamFromAnAddressStopsFirstAndALibraryTrackPlaysOn) {
    ASSERT_EQ(call(dir.path(), "player_play_tracks",
                   R"({"sourceType":"album","trackIds":[)" + std::to_string(tracks[0]) + R"(],"startIndex":0})")
                  .status,
              0);
    ASSERT_TRUE(test::wait_until([&] { return playing(); }, 10s)) << state();
    const auto kept = uninstall("never-installed");
    ASSERT_EQ(kept.status, 0) << kept.out << kept.err;
    EXPECT_EQ(kept.out, "null");
    EXPECT_TRUE(playing()) << state();
    EXPECT_EQ(test::line_with(test::program_logs(dir.path()), kStopLine), "");

    const fs::path served = dir.path() / "served";
    fs::create_directories(served);
    fs::copy_file(test::tone_album() / "01.flac", served / "tone.flac");
    const test::StaticHttpServer server(served, dir.path() / "server");
    ASSERT_FALSE(server.base().empty()) << server.log();
    const auto streamed =
        call(dir.path(), "player_play_url", R"({"url":")" + server.base() + R"(/tone.flac"})");
    ASSERT_EQ(streamed.status, 0) << streamed.out << streamed.err;
    ASSERT_LT(std::stoll(streamed.out), 0);  // a load from an address
    // A stream shows no library track.
    ASSERT_TRUE(test::wait_until(
        [&] { return server.gets_of("/tone.flac") > 0 && playing() && state().find(R"("current_track":null)") != std::string::npos; },
        15s))
        << state() << server.log();

    const auto stopped = uninstall("some-source");
    ASSERT_EQ(stopped.status, 0) << stopped.out << stopped.err;
    EXPECT_EQ(stopped.out, "null");
    EXPECT_TRUE(test::wait_until([&] { return !playing(); }, 10s)) << state();
    const std::string line = test::line_with(test::program_logs(dir.path()), kStopLine);
    EXPECT_NE(line.find("some-source"), std::string::npos) << line;
}

}  // namespace
}  // namespace larkspin
