// The programs a test starts end with the test, even where the test's own clean-up
// never runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "support/in_child.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// gtest runs a death test's child from the test's start, so the sleeper below is
// started again in the child, which exits (as in_child's scenario ends) before
// any destructor of the test's runs: the sleeper it started must end with it.
TEST(Program, AProgramStartedInADeathTestsChildEndsWhenTheChildExits) {
    // The child is a new process of this program: it finds the parent's folder by
    // the parent's pid.
    const bool in_the_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const fs::path shared = fs::temp_directory_path() / ("larkspin-program-test-" +
                                                         std::to_string(in_the_child ? ::getppid() : ::getpid()));
    fs::create_directories(shared);
    TempDir dir;
    Program sleeper(Launch{{"sleep", "300"}, {}, dir.path() / "out.txt", dir.path() / "err.txt"});
    ASSERT_GT(sleeper.pid(), 0);
    in_child([&](const fs::path&) { std::ofstream(shared / "child-sleeper") << sleeper.pid(); });

    pid_t childs = 0;
    std::ifstream(shared / "child-sleeper") >> childs;
    fs::remove_all(shared);
    ASSERT_GT(childs, 0);
    EXPECT_NE(childs, sleeper.pid());
    EXPECT_TRUE(wait_until([&] { return !alive(childs); }, std::chrono::seconds(10)))
        << "the sleeper that the child started still runs";
    EXPECT_TRUE(alive(sleeper.pid())) << "the child stopped its parent's program";
}

// A command that runs a shell command (sqlite3's .shell, say) leaves the shell
// and what it ran behind when it is killed, as it had no chance to end them.
TEST(Program, AProgramKilledTakesWhatItStartedWithIt) {
    TempDir dir;
    const auto pid_file = dir.path() / "sleeper.pid";
    for (const bool by_destructor : {false, true}) {
        fs::remove(pid_file);
        auto program = std::make_unique<Program>(
            Launch{{"sh", "-c", "sleep 300 & echo $! > '" + pid_file.string() + "'; wait"}, {},
                   dir.path() / "out.txt", dir.path() / "err.txt"});
        pid_t sleeper = 0;
        ASSERT_TRUE(wait_until([&] { return (std::ifstream(pid_file) >> sleeper) && sleeper > 0; }));
        if (by_destructor)
            program.reset();
        else
            EXPECT_EQ(program->stop(SIGKILL), 128 + SIGKILL);
        EXPECT_TRUE(wait_until([&] { return !alive(sleeper); }, std::chrono::seconds(10)))
            << (by_destructor ? "destroyed" : "stopped") << ": the shell's sleeper still runs";
    }
}

}  // namespace
}  // namespace larkspin::test
