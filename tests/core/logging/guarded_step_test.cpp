// A long-lived task's step that throws is logged with the task's own text and its
// recovery runs; a recovery that throws too is logged as the task's end.
#include "core/logging/guarded_step.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/log_capture.hpp"

namespace larkspin::log {
namespace {

TEST(GuardedStep, AThrowingStepIsLoggedAndRecoversAndAThrowingRecoveryEndsIt) {
    auto& log = test::LogCapture::instance();
    int recovered = 0;
    guarded_step("larkspin::test", "test task: a step failed", "test task: stopped", [] {}, [&] { ++recovered; });
    EXPECT_EQ(recovered, 0) << "a step that ends well needs no recovery";

    const auto failed_before = log.count("test task: a step failed");
    guarded_step("larkspin::test", "test task: a step failed", "test task: stopped",
                 [] { throw std::runtime_error("step broke"); }, [&] { ++recovered; });
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(log.count("test task: a step failed"), failed_before + 1);
    EXPECT_NE(log.text().find("err=\"step broke\""), std::string::npos) << log.text();

    const auto stopped_before = log.count("test task: stopped");
    EXPECT_NO_THROW(guarded_step("larkspin::test", "test task: a step failed", "test task: stopped",
                                 [] { throw std::runtime_error("step broke again"); },
                                 [] { throw std::runtime_error("recovery broke"); }));
    EXPECT_EQ(log.count("test task: stopped"), stopped_before + 1);
    EXPECT_NE(log.text().find("err=\"recovery broke\""), std::string::npos) << log.text();
}

}  // namespace
}  // namespace larkspin::log
