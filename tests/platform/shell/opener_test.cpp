// The opener started in the background: the child is reaped without anyone
// waiting for it, and a failure to start it is the caller's answer.
#include "platform/shell/opener.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A child that nobody reaps stays a zombie, which still answers kill(pid, 0).
TEST(Opener, ReapsAChildThatFailsWithoutBeingWaitedFor) {
    test::TempDir tmp;
    const auto script = tmp.path() / "opener.sh";
    const auto pid_file = tmp.path() / "pid";
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexit 3\n";
    ::chmod(script.c_str(), 0755);

    ASSERT_TRUE(shell::launch_opener(script.string(), "https://example.com/"));
    std::string text;
    ASSERT_TRUE(eventually([&] {
        text = read_text(pid_file);
        return !text.empty() && text.back() == '\n';
    }));
    const pid_t pid = std::stoi(text);
    EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; })) << "child " << pid << " not reaped";
}

TEST(Opener, AProgramThatCannotStartIsReported) {
    test::TempDir tmp;
    const auto started = shell::launch_opener((tmp.path() / "no-such-opener").string(), "x");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace larkspin
