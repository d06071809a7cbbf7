/*
 * Checks how run_blocking_task turns the outcome of a callable into an expected: a normal return
 * becomes its value, and an exception that escapes becomes a string error. One test drives a
 * single callable through a table of outcomes; the other covers work that answers with its own
 * expected type and work that returns nothing.
 */
#include "core/base/blocking_task.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace larkspin::base {
namespace {

struct NotAnException {};

TEST(BlockingTask, AnswersTheWorkOrTheTextOfWhatEscapedIt) {
    struct Case {
        const char* name;
        int thrown;  // 0: none, 1: std::exception, 2: other type
        tl::expected<int, std::string> want;
    };
    const Case cases[] = {
        {"completes", 0, 7},
        {"std::exception", 1, tl::unexpected(std::string("disk gone"))},
        {"other type", 2, tl::unexpected(std::string("unknown exception"))},
    };
    for (const auto& c : cases) {
        const auto got = run_blocking_task([&]() -> int {
            if (c.thrown == 1) throw std::runtime_error("disk gone");
            if (c.thrown == 2) throw NotAnException{};
            return 7;
        });
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(BlockingTask, KeepsTheWorksOwnFailureApartFromOneThatEscaped) {
    using Answer = tl::expected<void, int>;
    const auto failed = run_blocking_task([]() -> Answer { return tl::unexpected(3); });
    // The outer expected holds a value because nothing was thrown; the 3 sits in the inner one, so
    // a caller has two layers to check.
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->error(), 3);

    bool ran = false;
    EXPECT_TRUE(run_blocking_task([&] { ran = true; }).has_value());
    EXPECT_TRUE(ran);
    EXPECT_EQ(run_blocking_task([] { throw std::logic_error("bad"); }).error(), "bad");
}

}  // namespace
}  // namespace larkspin::base
