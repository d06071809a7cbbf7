/*
 * Checks the slot through which pause and stop reach the timeshift buffer of the stream now
 * playing. The slot refers to the buffer without owning it, so commands find nothing once the last
 * owner is gone. Pausing depends on the buffer having no end state, and stopping on whether unread
 * bytes remain.
 */
#include "core/playback/live/current_timeshift.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "core/base/clock.hpp"

namespace larkspin::live {
namespace {

using namespace std::chrono_literals;

TEST(CurrentTimeshift, EmptySlotIgnoresCommands) {
    CurrentTimeshift slot;
    slot.set_paused(true);
    slot.close();
    EXPECT_FALSE(slot.current());
}

TEST(CurrentTimeshift, HoldsTheBufferWeaklyAndTheLatestInstallWins) {
    CurrentTimeshift slot;
    auto first = std::make_shared<Timeshift>();
    auto second = std::make_shared<Timeshift>();
    slot.install(first, [] { return false; });
    slot.install(second, [] { return false; });
    EXPECT_EQ(slot.current(), second);
    EXPECT_FALSE(first->end_state());  // the replaced buffer is left as it was
    second.reset();
    EXPECT_FALSE(slot.current());  // freed with its last owner
}

TEST(CurrentTimeshift, PauseReachesTheBufferOnlyWhileItHasNoEnd) {
    clock::ScopedTestClock clock(0);
    CurrentTimeshift slot;
    auto buffer = std::make_shared<Timeshift>();
    // The callback's true makes the buffer start out paused at time 0, so resuming after 2000 ms
    // leaves a delay of 2 s. Once finished, it ignores the second pause: the delay stays 2 s and
    // does not grow to 7.
    slot.install(buffer, [] { return true; });  // opened while the player is paused
    clock.advance(2'000);
    slot.set_paused(false);
    EXPECT_EQ(buffer->snapshot().delay, std::chrono::nanoseconds(2s));

    buffer->finish(TimeshiftEnd::finished());
    slot.set_paused(true);
    clock.advance(5'000);
    EXPECT_EQ(buffer->snapshot().delay, std::chrono::nanoseconds(2s));
}

TEST(CurrentTimeshift, StopClosesTheCurrentBufferAndWakesItsReader) {
    CurrentTimeshift slot;
    auto buffer = std::make_shared<Timeshift>();
    slot.install(buffer, [] { return false; });
    auto reader = std::async(std::launch::async, [buffer] {
        std::vector<std::uint8_t> out(16);
        return buffer->read(out, 60s);
    });
    // Shows that the reader is really waiting before the stop; its own timeout of 60 s is too long
    // to explain the wake-up.
    ASSERT_EQ(reader.wait_for(50ms), std::future_status::timeout);
    slot.close();
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    auto got = reader.get();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0u);
    EXPECT_EQ(buffer->end_state(), TimeshiftEnd::closed());

    // With unread bytes the stop leaves the buffer open; its reader ends it.
    auto paused = std::make_shared<Timeshift>();
    paused->push(std::vector<std::uint8_t>(100, 7));
    slot.install(paused, [] { return false; });
    slot.close();
    EXPECT_FALSE(paused->end_state());
}

}  // namespace
}  // namespace larkspin::live
