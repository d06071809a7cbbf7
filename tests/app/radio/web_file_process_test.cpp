// A file over HTTP played by its address through the running program, the way
// the interface plays a link: "player_play_url" on a short MP3 made by ffmpeg. A
// server that states the length but serves no byte ranges (python3's own
// http.server) ends the file as a track ends, after one request; a body cut
// short before its stated length is a drop, taken up from its first missing
// byte where the server serves ranges (the tests' own server). A private sound
// server plays it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/http_peers.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kDropped = "radio stream dropped, reconnecting";

class WebFileProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(served);
        // Two seconds: the length plays no part in the fault, and the suite waits
        // for the whole of it.
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a",
                                    "libmp3lame", "-b:a", "128k", (served / "tone.mp3").string()}));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    }
    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0); }

    std::string state() { return test::call(root, "player_get_state", "{}", program.env()).out; }
    bool playing() { return state().find(R"("state":"playing")") != std::string::npos; }

    // Plays `url` and waits for it to sound and then to end as a finished track.
    void play_to_its_end(const std::string& url) {
        const auto answer = test::call(root, "player_play_url", R"({"url":")" + url + R"("})", program.env());
        ASSERT_EQ(answer.status, 0) << answer.out << answer.err;
        EXPECT_LT(std::stoll(answer.out), 0);
        ASSERT_TRUE(test::wait_until([&] { return playing(); }, 15s)) << state();
        // A file taken for a live station is fetched again and again and never ends.
        EXPECT_TRUE(test::wait_until([&] { return state().find(R"("state":"ended")") != std::string::npos; }, 20s))
            << state() << "\n" << test::line_with(test::program_logs(root), kDropped);
    }

    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    test::TempDir dir;
    fs::path served = dir.path() / "served";
    fs::path root = dir.path() / "home";
    test::Program program{test::clean_session_launch(root)};
};

TEST_F(WebFileProcess, AFileWithItsLengthButNoRangesEndsAsATrackAfterOneRequest) {
    const test::StaticHttpServer server(served, dir.path() / "server");
    ASSERT_FALSE(server.base().empty()) << server.log();

    play_to_its_end(server.base() + "/tone.mp3");
    EXPECT_EQ(server.gets_of("/tone.mp3"), 1) << server.log();
    const std::string logs = test::program_logs(root);
    EXPECT_EQ(logs.find(kDropped), std::string::npos) << test::line_with(logs, kDropped);
    EXPECT_NE(logs.find("stream ended after its announced length"), std::string::npos);
}

TEST_F(WebFileProcess, ABodyCutShortIsTakenUpFromItsFirstMissingByteAndThenEnds) {
    const test::PythonHttpPeer server(served);
    ASSERT_FALSE(server.base().empty());
    // The first answer states the whole length, sends 20000 bytes and closes;
    // a ranged request gets the rest.
    play_to_its_end(server.base() + "/dropat/tone.mp3?at=20000");
    const std::string logs = test::program_logs(root);
    EXPECT_NE(test::line_with(logs, kDropped), "") << logs;
    EXPECT_EQ(test::tool_output({"curl", "-s", server.base() + "/ranges"}), "-\nbytes=20000-\n");
}

}  // namespace
}  // namespace larkspin
