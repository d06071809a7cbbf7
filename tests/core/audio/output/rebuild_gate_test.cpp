#include <gtest/gtest.h>

#include "core/audio/output/rebuild_gate.hpp"

namespace larkspin::output {
namespace {

using std::chrono::milliseconds;

TEST(RebuildGate, OneArmedAtATimeAndNoneWithinTwoSecondsOfTheLastRelease)
{
    RebuildGate gate;
    const auto t0 = Clock::now();
    EXPECT_TRUE(gate.try_arm(t0));
    EXPECT_FALSE(gate.try_arm(t0 + milliseconds(5000)));  // armed
    gate.release(t0 + milliseconds(100));
    EXPECT_FALSE(gate.try_arm(t0 + milliseconds(2099)));  // 1.999 s: settling
    EXPECT_TRUE(gate.try_arm(t0 + milliseconds(2100)));   // 2 whole seconds
    gate.release(t0 + milliseconds(2200));
    gate.clear();  // a failed reopen lets the next automatic rebuild run at once
    EXPECT_TRUE(gate.try_arm(t0 + milliseconds(2300)));
}

TEST(RebuildGate, DeviceLossWindowLastsThreeWholeSeconds)
{
    DeviceLossWindow w;
    const auto t0 = Clock::now();
    EXPECT_FALSE(w.recovering(t0));
    w.note(t0);
    EXPECT_TRUE(w.recovering(t0 + milliseconds(2999)));
    EXPECT_FALSE(w.recovering(t0 + milliseconds(3000)));
}

TEST(RebuildGate, ThirdFlapWithinTwelveSecondsHitsTheLimit)
{
    FlapWindow f;
    const auto t0 = Clock::now();
    EXPECT_FALSE(f.count(t0));
    EXPECT_FALSE(f.count(t0 + std::chrono::seconds(6)));
    EXPECT_TRUE(f.count(t0 + std::chrono::seconds(12)));  // exactly 12 s is inside
    f.reset();
    EXPECT_FALSE(f.count(t0 + std::chrono::seconds(13)));
    EXPECT_FALSE(f.count(t0 + std::chrono::seconds(14)));
    // 12 s and a nanosecond after the window start: a fresh window.
    EXPECT_FALSE(f.count(t0 + std::chrono::seconds(25) + std::chrono::nanoseconds(1)));
}

}  // namespace
}  // namespace larkspin::output
