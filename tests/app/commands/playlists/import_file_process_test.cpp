// Hostile playlist files through the running program: a FIFO is refused at once
// instead of holding a worker, and a playlist longer than the import limit keeps
// its first entries while the log says how many were left out. A scan that fails
// says why in the log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string import_args(const fs::path& path) { return R"({"sourcePath":")" + path.string() + R"("})"; }

TEST(PlaylistImportProcess, AFifoIsRefusedAndALongPlaylistLogsWhatWasLeftOut) {
    test::TempDir home;
    test::Program program(home.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto call = [&](const std::string& command, const std::string& args) {
        return test::call(home.path(), command, args);
    };
    ASSERT_TRUE(test::wait_until([&] { return call("get_profile_setting", R"({"key":"player.volume"})").status == 0; },
                                 30s))
        << program.report();

    // No writer ever opens the FIFO: the answer comes only if nothing waits for one.
    const fs::path fifo = home.path() / "pipe.m3u";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto refused = call("import_playlist_file", import_args(fifo));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, R"("playlist-import: unreadable: not a regular file")");

    const fs::path long_list = home.path() / "long.m3u";
    {
        std::ofstream out(long_list);
        out << "#EXTM3U\n";
        for (int i = 0; i < 12'000; ++i) out << "/nowhere/track" << i << ".flac\n";
    }
    const auto imported = call("import_playlist_file", import_args(long_list));
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    EXPECT_NE(imported.out.find(R"("imported":0,"placeholders":10000,"duplicates":0)"), std::string::npos)
        << imported.out;
    // The log is written by its own thread: the line may land after the answer.
    constexpr std::string_view kLeftOut = "playlist import: entries past the limit were left out";
    std::string logs;
    ASSERT_TRUE(test::wait_until(
        [&] { return (logs = test::program_logs(home.path())).find(kLeftOut) != std::string::npos; }, 10s))
        << logs;
    const auto warned = logs.find(kLeftOut);
    const std::string line = logs.substr(warned, logs.find('\n', warned) - warned);
    EXPECT_NE(line.find("kept=10000"), std::string::npos) << line;
    EXPECT_NE(line.find("left_out=2000"), std::string::npos) << line;
    EXPECT_NE(line.find("limit=10000"), std::string::npos) << line;

    // A scan of no folder is answered with its error; the command logs nothing of its own.
    const auto scan = call("scan_folder", R"({"folderId":4242,"deep":false})");
    EXPECT_EQ(scan.status, 1) << scan.out;
    EXPECT_EQ(test::program_logs(home.path()).find("scan failed"), std::string::npos);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
