// The reaper of the desktop openers: children are reaped as they end, however
// long another one runs, and the stop at exit never waits for a running child.
#include "platform/shell/child_reaper.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

// A child that exits with `code` once its read end sees the parent close the pipe.
struct HeldChild {
    pid_t pid = -1;
    int release_fd = -1;

    explicit HeldChild(int code) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[1]);
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(fds[0], &byte, 1);
            ::_exit(code);
        }
        ::close(fds[0]);
        release_fd = fds[1];
    }
    void release() {
        if (release_fd >= 0) ::close(release_fd);
        release_fd = -1;
    }
    ~HeldChild() { release(); }
    // A child nobody reaped is a zombie, which still answers kill(pid, 0).
    bool gone() const { return ::kill(pid, 0) != 0 && errno == ESRCH; }
};

TEST(ChildReaper, ReapsEachChildAsItEndsAndLogsAFailure) {
    auto& log = test::LogCapture::instance();
    shell::ChildReaper reaper;
    HeldChild slow(0);
    HeldChild failing(7);
    reaper.adopt(slow.pid, "slow");
    reaper.adopt(failing.pid, "failing");
    EXPECT_EQ(reaper.watched(), 2u);

    failing.release();
    ASSERT_TRUE(test::wait_until([&] { return failing.gone(); })) << "the failed child stays a zombie";
    ASSERT_TRUE(test::wait_until([&] { return log.count("target=failing") == 1; })) << log.text();
    EXPECT_NE(log.text().find("the desktop opener failed"), std::string::npos);
    EXPECT_FALSE(slow.gone());
    EXPECT_EQ(reaper.watched(), 1u);

    slow.release();
    ASSERT_TRUE(test::wait_until([&] { return slow.gone() && reaper.watched() == 0; }));
    EXPECT_EQ(log.count("target=slow"), 0u) << "a child that exited 0 is not logged";
}

TEST(ChildReaper, StopDoesNotWaitForARunningChildAndAdoptStartsAgain) {
    shell::ChildReaper reaper;
    HeldChild running(0);
    reaper.adopt(running.pid, "running");
    auto stopped = std::async(std::launch::async, [&] { reaper.stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "stop waited for the child";
    stopped.get();
    reaper.stop();  // idempotent

    HeldChild later(0);
    reaper.adopt(later.pid, "later");
    running.release();
    later.release();
    EXPECT_TRUE(test::wait_until([&] { return running.gone() && later.gone(); }))
        << "a restarted reaper watches the children it already had";
}

}  // namespace
}  // namespace larkspin
