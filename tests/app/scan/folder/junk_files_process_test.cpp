// A scan of a file that holds no audio, through the real program: 32 MiB of
// random bytes named .mp3 with a stray ID3v2 header far into them (a broken
// download, a disk image renamed by mistake). Such a file once held the scan for
// 15 s and the program's exit and the user's cancel with it, as no stop reached
// the reading of one file. The stop and the cancel are sent while the program
// holds the file open; both end the scan within a bound far below that.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <regex>
#include <string>

#include "scan_program.hpp"
#include "support/byte_files.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `pid` holds `file` open.
bool holds_open(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(fd.path(), link_ec) == file) return true;
    }
    return false;
}

class JunkFilesProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music);
        // Random bytes with the header, as the damaged files the scan met had them.
        ASSERT_TRUE(test::write_junk_file(junk, 32ull << 20, "", true, 712'302,
                                          std::string("ID3\x69\x9c\x34\x75\xc9\x04\xae", 10)));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        ASSERT_FALSE(test::open_library_folder(dir.path(), music).empty()) << program.report();
    }

    // Starts the scan and answers once the program is reading the junk file (or
    // the scan already ended).
    std::future<test::RunResult> scan_until_reading() {
        auto scan = std::async(std::launch::async,
                               [this] { return test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})"); });
        EXPECT_TRUE(test::wait_until(
            [&] { return holds_open(program.pid(), junk) || scan.wait_for(0ms) == std::future_status::ready; }, 30s));
        return scan;
    }

    test::TempDir dir;
    fs::path music = dir.path() / "music";
    fs::path junk = music / "download.mp3";
    test::Program program{dir.path()};
};

TEST_F(JunkFilesProcess, TheStopEndsTheProgramWhileItReadsTheFile) {
    auto scan = scan_until_reading();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stop(SIGTERM, 5s), 0) << program.report();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    scan.wait();
}

TEST_F(JunkFilesProcess, ACancelEndsTheScanWhileItReadsTheFile) {
    auto scan = scan_until_reading();
    const auto began = std::chrono::steady_clock::now();
    const std::string tasks = test::call(dir.path(), "list_tasks").out;
    std::smatch id;
    if (std::regex_search(tasks, id, std::regex(R"re("id":(\d+))re"))) {
        EXPECT_EQ(test::call(dir.path(), "cancel_task", R"({"id":)" + id[1].str() + "}").status, 0);
    }
    ASSERT_EQ(scan.wait_for(5s), std::future_status::ready) << "the scan went on reading the file";
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    const test::RunResult answer = scan.get();
    EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
