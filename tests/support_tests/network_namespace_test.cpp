// The namespace runs' outer half: it counts what the inner run ran, passed and
// skipped, and a failure it reports quotes the inner output in a form that ctest
// never takes for a skip.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/network_namespace.hpp"

namespace larkspin::test {
namespace {

// Set only by the outer test that wants the inner run to fail.
constexpr const char* kFailInsideMark = "LARKSPIN_TEST_NETNS_FAIL_INSIDE";

// The inner halves, run by the outer tests below: one passes, one skips as a
// test does that needs what the build lacks, one fails when asked to.
TEST(NamespaceRunInner, Passes) {
    if (!inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
    SUCCEED();
}

TEST(NamespaceRunInner, SkipsAsOnABuildThatLacksSomething) {
    if (!inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
    GTEST_SKIP() << "not on this build";
}

TEST(NamespaceRunInner, FailsWhenAsked) {
    if (!inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
    if (std::getenv(kFailInsideMark) == nullptr) GTEST_SKIP() << "not asked to fail";
    ADD_FAILURE() << "asked to fail";
}

TEST(NamespaceRun, AnInnerSkipCountsAsDoneAndTheOuterTestPasses) {
    expect_passed_in_network_namespace("NamespaceRunInner.*", 3);
}

TEST(NamespaceRun, AnInnerFailureFailsTheOuterTestWithNoSkipMarkerInItsMessage) {
    if (inside_network_namespace()) GTEST_SKIP() << "the outer half";
    ::setenv(kFailInsideMark, "1", 1);
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
            &results);
        expect_passed_in_network_namespace("NamespaceRunInner.*", 3);
    }
    ::unsetenv(kFailInsideMark);
    bool failed = false;
    bool quoted_the_inner_skip = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (r.skipped()) GTEST_SKIP() << r.message();
        failed = failed || r.failed();
        const std::string message = r.message();
        EXPECT_EQ(message.find("[  SKIPPED ]"), std::string::npos) << message;
        quoted_the_inner_skip = quoted_the_inner_skip ||
                                message.find("[  skipped ] NamespaceRunInner.SkipsAsOnABuildThatLacksSomething") !=
                                    std::string::npos;
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(quoted_the_inner_skip);
}

TEST(NamespaceRun, TheTallyIsReadFromTheClosingSummary) {
    struct Case {
        const char* out;
        TestRunTally tally;
    };
    const Case cases[] = {
        {"[==========] 3 tests from 1 test suite ran. (5 ms total)\n[  PASSED  ] 3 tests.\n", {3, 3, 0, 0}},
        {"[  SKIPPED ] A.B (0 ms)\n[==========] 3 tests from 1 test suite ran. (5 ms total)\n"
         "[  PASSED  ] 2 tests.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.B\n",
         {3, 2, 1, 0}},
        {"[==========] 2 tests from 1 test suite ran. (5 ms total)\n[  PASSED  ] 1 test.\n"
         "[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.C\n\n 1 FAILED TEST\n",
         {2, 1, 0, 1}},
        {"[ RUN      ] A.B\nSegmentation fault\n", {-1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TestRunTally got = tally_of_run(c.out);
        EXPECT_EQ(got.ran, c.tally.ran) << c.out;
        EXPECT_EQ(got.passed, c.tally.passed) << c.out;
        EXPECT_EQ(got.skipped, c.tally.skipped) << c.out;
        EXPECT_EQ(got.failed, c.tally.failed) << c.out;
    }
}

}  // namespace
}  // namespace larkspin::test
