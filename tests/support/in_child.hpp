#pragma once
// Runs a scenario in a child process of its own (a gtest death test expected to
// exit 0), for code that installs process-wide state once. The scenario gets a
// fresh temporary folder; its failed expectations are written to the child's
// original standard error, so they show even when the scenario redirects fd 2,
// and make the child exit 1.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.hpp"

namespace larkspin::test {

template <class Fn>
void in_child(Fn scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int original_stderr = ::dup(2);
            ::testing::TestPartResultArray results;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                TempDir tmp;
                scenario(tmp.path());
            }
            for (int i = 0; i < results.size(); ++i) {
                const auto& r = results.GetTestPartResult(i);
                ::dprintf(original_stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                          r.message());
            }
            std::exit(results.size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace larkspin::test
