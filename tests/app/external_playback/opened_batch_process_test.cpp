// Files handed to the running program by a second launch, through the program:
// a file named twice is queued twice, so it plays twice.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    // The search goes on behind each match, so matches do not overlap: "aa" is found twice in
    // "aaaa". The needle must not be empty, or the position would never advance.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

TEST(OpenedBatchProcess, AFileHandedOverTwicePlaysTwice) {
    test::PulseDaemon daemon({{"opened", "Opened"}});
    test::TempDir home;
    test::Program program(home.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    // Having an address is not enough here; the second launch starts only once the program answers
    // a command with status 0.
    ASSERT_TRUE(test::wait_until(
        [&] { return test::call(home.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 20s))
        << program.report();

    const fs::path music = home.path() / "music";
    fs::create_directories(music);
    ASSERT_TRUE(test::make_sine(music / "tone.flac", 44100, 2, 2.0));
    ASSERT_TRUE(test::make_sine(music / "other.flac", 44100, 2, 2.0));
    // The files are named relative to the music folder, while the queue is expected to list them
    // by full path.
    const test::Launch second{{test::larkspin_binary().string(), "tone.flac", "other.flac", "tone.flac"},
                              program.env(), home.path() / "second.txt", home.path() / "second.err.txt", music};
    ASSERT_EQ(test::run(second, 15s).status, 0);

    // The quotes on both sides make the whole id match, not just a part of a longer path.
    const std::string tone = "\"id\":\"" + (music / "tone.flac").string() + "\"";
    const std::string other = "\"id\":\"" + (music / "other.flac").string() + "\"";
    std::string queue;
    // The queue is polled because it may fill only after the second launch has ended. The last
    // answer stays in queue for the failure message, and EXPECT lets the test go on to stop the
    // program.
    EXPECT_TRUE(test::wait_until(
        [&] {
            queue = test::call(home.path(), "player_get_external_queue").out;
            return occurrences(queue, tone) == 2 && occurrences(queue, other) == 1;
        },
        20s))
        << queue;
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
