// A process that has ended but is not reaped yet counts as ended, alone or as
// the last of its group; one that runs does not.
#include "support/process_ended.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/wait.hpp"

namespace larkspin::test {
namespace {

// A child in a group of its own that waits for a signal.
pid_t waiting_child() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::pause();
        ::_exit(0);
    }
    ::setpgid(pid, pid);
    return pid;
}

TEST(ProcessEnded, AZombieHasEndedAndARunningProcessHasNot) {
    const pid_t pid = waiting_child();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(process_ended(pid));
    EXPECT_FALSE(group_ended(pid));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Not reaped: it still answers a signal of 0, as a zombie does.
    EXPECT_TRUE(wait_until([&] { return process_ended(pid); }));
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_TRUE(group_ended(pid));
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_TRUE(process_ended(pid));
    EXPECT_TRUE(group_ended(pid));
}

}  // namespace
}  // namespace larkspin::test
