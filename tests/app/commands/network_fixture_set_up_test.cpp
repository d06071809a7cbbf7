// The network fixtures of this folder where their smbd cannot start: each of
// their tests is run again, by this test program, inside a user namespace that
// maps only one user (unshare -r), where smbd panics as it sets its groups. The
// test then fails with smbd's own words, and its set-up and clean-up leave no
// folder and no process behind, instead of ending in a segmentation fault that
// skips them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// The processes whose command line names `part`.
std::vector<std::string> processes_naming_folder(const std::string& part) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command_line = test::read_text(entry.path() / "cmdline");
        if (command_line.find(part) == std::string::npos) continue;
        for (char& c : command_line) c = c == '\0' ? ' ' : c;
        found.push_back(name + ": " + command_line);
    }
    return found;
}

TEST(NetworkFixtureSetUp, ASmbdThatCannotStartFailsTheTestWithItsReasonAndLeavesNothing) {
    const char* const tests[] = {
        "NetworkLibraryCommands.ATestAnswersTheEntryCountOrTheFailuresCodeAndText",
        "NetworkScan.SixtyFiveNestedLevelsFailAndSixtyFourAreWalked",
    };
    for (const char* name : tests) {
        SCOPED_TRACE(name);
        test::TempDir out;
        test::TempDir tmp;  // the inner test's TMPDIR: every folder it makes is in here
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
        env.push_back("TMPDIR=" + tmp.path().string());
        const auto self = fs::read_symlink("/proc/self/exe").string();
        const auto ran = test::run(test::Launch{{"unshare", "-r", self, std::string("--gtest_filter=") + name}, env,
                                                out.path() / "out", out.path() / "err"},
                                   std::chrono::seconds(120));
        if (ran.status != 0 && ran.err.starts_with("unshare:")) GTEST_SKIP() << "no user namespaces here: " << ran.err;
        if (ran.status == 0) GTEST_SKIP() << "smbd starts in a namespace of one user here:\n" << ran.out;
        EXPECT_EQ(ran.status, 1) << ran.out << "\n" << ran.err;
        EXPECT_NE(ran.out.find(std::string("[  FAILED  ] ") + name), std::string::npos) << ran.out;
        EXPECT_NE(ran.out.find("smbd did not accept connections on 127.0.0.1:"), std::string::npos) << ran.out;
        EXPECT_NE(ran.out.find("sys_setgroups failed"), std::string::npos) << ran.out;
        EXPECT_EQ(test::entry_names(tmp.path()), std::vector<std::string>{});
        EXPECT_EQ(processes_naming_folder(tmp.path().string()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace larkspin
