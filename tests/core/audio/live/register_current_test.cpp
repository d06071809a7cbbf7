// A live stream that registers reads the player's paused flag only once its
// buffer is the current one, so a Resume sent meanwhile is never lost.
#include "core/audio/live/open_stream.hpp"

#include <gtest/gtest.h>

#include "core/base/clock.hpp"

namespace larkspin::live {
namespace {

TEST(RegisterCurrent, ReadsThePausedFlagOnceTheBufferIsCurrent) {
    clock::ScopedTestClock clock(0);
    LiveContext context;
    context.current = std::make_shared<CurrentTimeshift>();
    auto buffer = std::make_shared<Timeshift>();
    bool seen_current = false;
    context.player_paused = [&] {
        seen_current = context.current->current() == buffer;
        return true;
    };
    (void)timeshift::register_current(buffer, context);
    EXPECT_TRUE(seen_current);
    // Paused: the delay grows while the player waits.
    clock.advance(1'000);
    context.current->set_paused(false);
    EXPECT_EQ(buffer->snapshot().delay, std::chrono::nanoseconds(std::chrono::seconds(1)));
}

TEST(RegisterCurrent, PlayingPlayerLeavesTheBufferRunning) {
    clock::ScopedTestClock clock(0);
    LiveContext context;
    context.current = std::make_shared<CurrentTimeshift>();
    auto buffer = std::make_shared<Timeshift>();
    context.player_paused = [] { return false; };
    (void)timeshift::register_current(buffer, context);
    EXPECT_EQ(context.current->current(), buffer);
    clock.advance(1'000);
    EXPECT_EQ(buffer->snapshot().delay, std::chrono::nanoseconds(0));
}

}  // namespace
}  // namespace larkspin::live
