#pragma once
// Runs some tests of this test program again inside a user and network namespace
// of their own (unshare -rn), where any address may be made local, so a guard
// that failed would reach a listener of the test instead of the network. The
// outer test calls expect_passed_in_network_namespace; the inner tests skip
// unless inside_network_namespace().
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin::test {

inline constexpr const char* kInNetworkNamespaceMark = "LARKSPIN_TEST_IN_NETNS";

inline bool inside_network_namespace() { return std::getenv(kInNetworkNamespaceMark) != nullptr; }

// What the namespace's /sys shows.
enum class NamespaceSysfs {
    Host,  // the host's /sys: /sys/class/net lists the host's interfaces
    Own,   // a mount namespace of its own with sysfs mounted afresh: /sys/class/net
           // lists the interfaces of the test's network namespace
};

// Runs the tests of `gtest_filter` in the namespace and expects all `count` of
// them to pass; skips the calling test where user namespaces are not allowed.
inline void expect_passed_in_network_namespace(const std::string& gtest_filter, int count,
                                               NamespaceSysfs sysfs = NamespaceSysfs::Host) {
    if (inside_network_namespace()) GTEST_SKIP() << "the outer half";
    TempDir dir;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kInNetworkNamespaceMark) + "=1");
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv = {"unshare", "-rn", self, "--gtest_filter=" + gtest_filter};
    if (sysfs == NamespaceSysfs::Own) {
        argv = {"unshare", "-rnm", "sh", "-c", "mount -t sysfs sysfs /sys && exec \"$0\" \"$@\"", self,
                "--gtest_filter=" + gtest_filter};
    }
    // The inner tests bound their own waits; this limit only ends a run that hangs,
    // and leaves room for a machine running many test programs at once.
    const auto ran = run(Launch{argv, env, dir.path() / "out", dir.path() / "err"}, std::chrono::seconds(240));
    if (ran.status != 0 && ran.err.starts_with("unshare:")) GTEST_SKIP() << "no user namespaces here: " << ran.err;
    EXPECT_EQ(ran.status, 0) << ran.out << "\n" << ran.err;
    const std::string passed = "[  PASSED  ] " + std::to_string(count) + (count == 1 ? " test." : " tests.");
    EXPECT_NE(ran.out.find(passed), std::string::npos) << ran.out;
}

// A test of a server that binds every interface, or of anything else that must
// not reach the machine's own network: it runs only in the namespace (the outer
// half calls expect_passed_in_network_namespace) and is skipped outside one;
// inside, loopback is brought up first.
class OwnNetworkNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
        ASSERT_EQ(std::system("ip link set lo up"), 0);
    }
    // Whether the test goes on after SetUp: inside a namespace, with loopback up.
    bool set_up() const { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace larkspin::test
