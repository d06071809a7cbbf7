#pragma once
// Runs some tests of this test program again inside a user and network namespace
// of their own (unshare -rn), where any address may be made local, so a guard
// that failed would reach a listener of the test instead of the network. The
// outer test calls expect_passed_in_network_namespace; the inner tests skip
// unless inside_network_namespace().
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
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

// What a test program's closing summary says of its run.
struct TestRunTally {
    int ran = -1;  // "[==========] N tests from M test suites ran."; -1 when the run never got there
    int passed = 0;
    int skipped = 0;
    int failed = 0;
};

namespace detail {

// The count at the start of `line` after `marker` ("[  PASSED  ] 3 tests."), when
// the line is the summary's and not one test's ("[  SKIPPED ] Suite.Name").
inline std::optional<int> summary_count(const std::string& line, const std::string& marker) {
    if (!line.starts_with(marker)) return std::nullopt;
    const std::string rest = line.substr(marker.size());
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest.front()))) return std::nullopt;
    return std::stoi(rest);
}

}  // namespace detail

// The tally of a run's standard output, read from the summary gtest prints last.
inline TestRunTally tally_of_run(const std::string& out) {
    TestRunTally tally;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto ran = detail::summary_count(line, "[==========] ");
        if (ran && line.find(" ran.") != std::string::npos) tally.ran = *ran;
        if (const auto n = detail::summary_count(line, "[  PASSED  ] ")) tally.passed = *n;
        if (const auto n = detail::summary_count(line, "[  SKIPPED ] ")) tally.skipped = *n;
        if (const auto n = detail::summary_count(line, "[  FAILED  ] ")) tally.failed = *n;
    }
    return tally;
}

// `text` (another run's output) fit to quote in a failure message: ctest takes any
// test whose output holds gtest's skip marker for skipped, so a failure quoting an
// inner run that skipped one test would be shown as a skip. The marker is written
// in small letters instead.
inline std::string defuse_skip_marker(std::string text) {
    static const std::string kMarker = "[  SKIPPED ]";
    for (auto at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at))
        text.replace(at, kMarker.size(), "[  skipped ]");
    return text;
}

// Runs the tests of `gtest_filter` in the namespace and expects all `count` of
// them to run and none to fail: each passes, or skips as it would outside (a
// test that needs what a sanitizer build lacks); skips the calling test where
// user namespaces are not allowed.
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
    const std::string quoted = defuse_skip_marker(ran.out + "\n" + ran.err);
    EXPECT_EQ(ran.status, 0) << quoted;
    const TestRunTally tally = tally_of_run(ran.out);
    EXPECT_EQ(tally.ran, count) << "tests run in the namespace\n" << quoted;
    EXPECT_EQ(tally.failed, 0) << quoted;
    EXPECT_EQ(tally.passed + tally.skipped, count) << "passed " << tally.passed << ", skipped " << tally.skipped
                                                   << "\n" << quoted;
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
