// The running program's start-up sweep of what killed work left behind: export
// copies in the profile folders, unfinished archives beside the targets of
// exports that never finished, and tag rewrite copies in the library folders.
// Each is removed by its exact name, and only when the process that made it has
// ended; look-alikes and files of running processes stay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path sweep_data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

void sweep_touch(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The id of a process that has ended (a child reaped at once).
pid_t sweep_ended_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::size_t sweep_count_of(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// Runs the program once so that it makes its folders, the default profile and
// that profile's database, then stops it.
void sweep_first_start(const fs::path& home) {
    test::Program program(home);
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto ready = [&] {
        return test::call(home, "get_profile_setting", R"({"key":"player.volume"})").status == 0;
    };
    ASSERT_TRUE(test::wait_until(ready, 30s))
        << program.report();
    ASSERT_EQ(program.stop(SIGTERM), 0) << program.report();
}

TEST(LeftoverSweepProcess, StartRemovesExactlyTheLeftoversOfEndedProcesses) {
    test::TempDir home;
    sweep_first_start(home.path());
    const fs::path root = sweep_data_root(home.path());
    const fs::path profile = root / "profiles" / "1";
    ASSERT_TRUE(fs::is_regular_file(profile / "data.db"));

    const std::string dead = std::to_string(sweep_ended_pid());
    const std::string live = std::to_string(::getpid());  // this test runs on

    const fs::path music = home.path() / "music";
    const fs::path exports = home.path() / "exports";
    test::sqlite_answer(profile / "data.db",
                        "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                        "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
    {
        std::ofstream record(root / "pending-exports.json");
        record << "[\"" << (exports / "profile.larkspin").string() << "\"]";
    }

    const std::vector<fs::path> gone = {
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp",
        exports / ("profile." + dead + "-1.larkspin.partial"),
        music / ("." "song.flac." + dead + ".7.ls-tmp"),
        music / "a" / "b" / ("..hidden.mp3." + dead + ".0.ls-tmp"),
    };
    const std::vector<fs::path> kept = {
        profile / "export-notes.tmp",
        profile / "export-0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B.tmp",  // upper case: not ours
        profile / "export-0f1e2d3c-4b5a-1978-8a6b-5c4d3e2f1a0b.tmp",  // not version 4
        exports / "x.partial",
        exports / ("profile." + live + "-1.larkspin.partial"),  // its writer runs
        exports / ("other." + dead + "-1.larkspin.partial"),     // no recorded target
        exports / ("profile.abc-1.larkspin.partial"),
        music / ("song.flac." + dead + ".7.ls-tmp"),  // no leading dot
        music / ("." "song.flac." + live + ".7.ls-tmp"),
        music / ".song.flac.x.7.ls-tmp",
        music / ("." "song.flac." + dead + ".7.ls-tmp.bak"),
        home.path() / "elsewhere" / ("." "song.flac." + dead + ".7.ls-tmp"),  // not a library folder
    };
    for (const auto& path : gone) sweep_touch(path);
    for (const auto& path : kept) sweep_touch(path);

    test::Program program(home.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(home.path()); };
    // The library folders are swept on a thread of their own after the start; the
    // first start's sweep logged the same line.
    const auto swept = [&] { return sweep_count_of(logs(), "library folders swept for leftovers") == 2; };
    ASSERT_TRUE(test::wait_until(swept, 30s))
        << program.report();

    for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(root / "pending-exports.json"));
    const std::string text = logs();
    for (const char* line : {"removed the database copy of an interrupted export",
                             "removed the unfinished archive of an interrupted export",
                             "removed the temporary copy of an interrupted tag write"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    for (const auto& path : gone) EXPECT_NE(text.find(path.string()), std::string::npos) << path;
    for (const auto& path : kept) EXPECT_EQ(text.find(path.string()), std::string::npos) << path;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
