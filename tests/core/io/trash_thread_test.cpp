// The recycle bin reached from its own thread: the file lands in the home trash
// that XDG_DATA_HOME names, and the bin's own failure comes back as its text.
#include "core/io/trash_thread.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin::trash {
namespace {

namespace fs = std::filesystem;

// Points the home trash below a temporary folder for the length of a test and puts the variable
// back afterwards, unsetting it if it was unset.
class TrashThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // Not created by the fixture: one test lets the move make it, another puts a plain file in its
    // place.
    fs::path data() const { return tmp_.path() / "data"; }

    test::TempDir tmp_;
    std::optional<std::string> saved_;
};

TEST_F(TrashThreadTest, MovesTheFileAndAnswersOnceJoined) {
    const fs::path file = tmp_.path() / "old.mp3";
    std::ofstream(file) << "audio";
    ASSERT_TRUE(move_to_trash(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(data() / "Trash" / "files" / "old.mp3"));
}

TEST_F(TrashThreadTest, HandsBackTheBinsRefusal) {
    std::ofstream(data().string()) << "not a folder";  // the home trash cannot be made below a file
    const fs::path file = tmp_.path() / "old.mp3";
    std::ofstream(file) << "audio";
    const auto moved = move_to_trash(file);
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().empty());
    EXPECT_TRUE(fs::exists(file));
}

TEST(TrashThread, RunsTheStepsOnItsOwnThreadAndAThrowIsAStop) {
    // Both variables are written on the trash thread and read here without a lock, which works
    // because the call returns after the steps have ended.
    std::string name;
    std::vector<int> done;
    ASSERT_TRUE(run_on_trash_thread([&] {
        // Linux limits a thread name to 16 bytes with its terminating NUL.
        char buffer[16] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        name = buffer;
        for (int i = 1; i <= 3; ++i) done.push_back(i);
    }));
    EXPECT_EQ(name, "trash");
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
    // An exception that leaves a std::thread's function ends the process, so it has to be caught
    // on that thread. The caller gets a fixed text, and "boom" is not passed on.
    const auto stopped = run_on_trash_thread([] { throw std::runtime_error("boom"); });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "the trash thread stopped");
}

}  // namespace
}  // namespace larkspin::trash
