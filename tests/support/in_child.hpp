#pragma once
// Runs a scenario in a child process of its own (a gtest death test expected to
// exit 0), for code that installs process-wide state once. The scenario gets a
// fresh temporary folder; its failed expectations are written to the child's
// original standard error, so they show even when the scenario redirects fd 2,
// and make the child exit 1.
//
// That folder is a ChildFolder: the child may still write there as it exits
// (its logger opens the day's file when it flushes), after anything it removed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

// A temporary folder for the child of a death test: made by the parent, which
// removes it once the child has gone, and found by the child (run again from
// the test's start) in its environment rather than made anew. A child that is
// killed, or writes there while it exits, leaves nothing behind.
class ChildFolder {
public:
    ChildFolder() {
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        folder_.emplace();
        named_.emplace(kVariable, folder_->path().string());
    }
    std::filesystem::path path() const {
        const char* given = std::getenv(kVariable);
        return given ? given : "";
    }

private:
    static constexpr const char* kVariable = "LARKSPIN_TEST_CHILD_FOLDER";
    std::optional<TempDir> folder_;
    std::optional<ScopedEnv> named_;
};

template <class Fn>
void in_child(Fn scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildFolder folder;
    EXPECT_EXIT(
        {
            const int original_stderr = ::dup(2);
            ::testing::TestPartResultArray results;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                const auto tmp = folder.path();
                if (tmp.empty()) ADD_FAILURE() << "the child was given no folder";
                scenario(tmp);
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
