// Moving the caches away from a folder and back again through the running
// program: the start that finishes a move removes what it moved out of the old
// folder, emptied layout folders included, so that the folder can be chosen
// again later.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t cache_move_count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class CacheMoveProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.pid() > 0);
        ASSERT_TRUE(answers()) << program.report();
    }

    bool answers() {
        const auto ready = [&] {
            return test::call(root.path(), "get_profile_setting", R"({"key":"player.volume"})", program.env()).status ==
                   0;
        };
        return test::wait_until(ready, 30s);
    }

    test::RunResult move_to(const fs::path& folder) {
        return test::call(root.path(), "set_cache_location", R"({"root":")" + folder.string() + R"("})",
                          program.env());
    }

    // Restarts the program into the staged move and waits for the new run.
    void restart(std::size_t runs) {
        (void)test::call(root.path(), "restart_for_cache_move", "{}", program.env());
        const auto restarted = [&] {
            return cache_move_count_of(test::read_text(launch.out), "Larkspin is running") >= runs;
        };
        ASSERT_TRUE(test::wait_until(restarted, 60s)) << program.report();
        ASSERT_TRUE(answers()) << program.report();
    }

    test::TempDir root;
    test::Launch launch = test::program_launch(root.path());
    test::Program program{launch};
};

TEST_F(CacheMoveProcess, AFolderTheCachesWereMovedOutOfCanBeChosenAgain) {
    const fs::path first = root.path() / "first cache";
    const fs::path second = root.path() / "second-cache";
    fs::create_directories(first);
    fs::create_directories(second);

    const auto to_first = move_to(first);
    ASSERT_EQ(to_first.status, 0) << to_first.out << to_first.err;
    ASSERT_NO_FATAL_FAILURE(restart(2));
    ASSERT_TRUE(fs::is_directory(first / "profiles" / "1"));

    const auto to_second = move_to(second);
    ASSERT_EQ(to_second.status, 0) << to_second.out << to_second.err;
    ASSERT_NO_FATAL_FAILURE(restart(3));
    // The move out removed everything it had put there, its marker too.
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(first)) << fs::directory_iterator(first)->path();

    const auto back = move_to(first);
    EXPECT_EQ(back.status, 0) << back.out << back.err;
    EXPECT_EQ(back.out.find("did not create"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("\"configured_root\":\"" + first.string() + "\""), std::string::npos) << back.out;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
