// The program started with files, as a user starts it from a file manager or a
// shell: the files play one after the other as one list, through to the end, into
// a private sound server's null sink; a second launch with files hands them to the
// running program, which plays them the same way.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Two tones of different lengths: the length each play reports tells which file it was.
constexpr double kFirstSeconds = 0.8;
constexpr double kSecondSeconds = 1.6;
constexpr std::int64_t kLengthSlackMs = 300;

struct EndedPlay {
    std::int64_t track_id = 0;
    std::int64_t listened_ms = 0;
};

// The natural track ends the decoder logged, in order.
std::vector<EndedPlay> ended_plays(const std::string& logs) {
    static const std::regex ended("play_track ended naturally finished_track_id=(-?[0-9]+) listened_ms=([0-9]+)");
    std::vector<EndedPlay> out;
    for (std::sregex_iterator it(logs.begin(), logs.end(), ended), end; it != end; ++it)
        out.push_back({std::stoll((*it)[1].str()), std::stoll((*it)[2].str())});
    return out;
}

// Waits (bounded) until the log shows `count` natural track ends.
std::vector<EndedPlay> wait_for_ends(const fs::path& root, std::size_t count, std::chrono::seconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    std::vector<EndedPlay> ends;
    while (Clock::now() < deadline) {
        ends = ended_plays(test::program_logs(root));
        if (ends.size() >= count) break;
        std::this_thread::sleep_for(50ms);
    }
    return ends;
}

struct LaunchProcess : ::testing::Test {
    test::PulseDaemon daemon{{"alpha", "Alpha"}};
    test::TempDir dir;
    fs::path music = dir.path() / "music";

    void SetUp() override {
        fs::create_directories(music);
        ASSERT_TRUE(make_tone("a.flac", 440, kFirstSeconds));
        ASSERT_TRUE(make_tone("b.mp3", 1000, kSecondSeconds));
    }

    bool make_tone(const std::string& name, int hz, double seconds) {
        return test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=" + std::to_string(hz) + ":duration=" + std::to_string(seconds),
                               "-ar", "44100", (music / name).string()});
    }

    // The program under the test's folders, started in the music folder with `files`.
    test::Launch launch_with(const std::vector<std::string>& files) {
        auto launch = test::clean_session_launch(dir.path());
        launch.argv.insert(launch.argv.end(), files.begin(), files.end());
        launch.cwd = music;
        return launch;
    }

    // The first play is the first file of the list and the second the other, one
    // after the other under the ids of files from outside the library; nothing
    // follows the last.
    void expect_played_in_order(double first_seconds, double second_seconds) {
        const auto ends = wait_for_ends(dir.path(), 2);
        ASSERT_EQ(ends.size(), 2U) << test::program_logs(dir.path());
        EXPECT_EQ(ends[0].track_id, -1);
        EXPECT_EQ(ends[1].track_id, -2);
        EXPECT_NEAR(ends[0].listened_ms, first_seconds * 1000, kLengthSlackMs);
        EXPECT_NEAR(ends[1].listened_ms, second_seconds * 1000, kLengthSlackMs);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(test::program_logs(dir.path()).find("track_id=-3"), std::string::npos);
    }
};

TEST_F(LaunchProcess, FilesGivenAtStartPlayAsOneListThroughToTheEnd) {
    test::Program program(launch_with({"a.flac", "--minimized", "b.mp3"}));
    ASSERT_FALSE(program.wait_for_address().empty()) << test::program_logs(dir.path());
    expect_played_in_order(kFirstSeconds, kSecondSeconds);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST_F(LaunchProcess, ASecondLaunchHandsItsFilesOverInItsOwnOrder) {
    test::Program first(launch_with({}));
    ASSERT_FALSE(first.wait_for_address().empty());
    // Nothing decoded yet, so FFmpeg's libraries are not opened: the first file to
    // play opens them.
    EXPECT_FALSE(test::has_mapped("libavformat.so", first.pid()));
    auto second = launch_with({"b.mp3", "a.flac"});
    second.out = dir.path() / "second.out.txt";
    second.err = dir.path() / "second.err.txt";
    EXPECT_EQ(test::run(second, 20s).status, 0);
    // One launch's files keep their order: the longer tone first.
    expect_played_in_order(kSecondSeconds, kFirstSeconds);
    EXPECT_TRUE(test::has_mapped("libavformat.so", first.pid()));
    EXPECT_EQ(first.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
