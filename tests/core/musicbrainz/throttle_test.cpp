// The one MusicBrainz throttle of the process.
#include "core/musicbrainz/throttle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"

namespace larkspin::musicbrainz {
namespace {

using std::chrono::milliseconds;

TEST(MusicbrainzThrottle, EveryCallerSharesOneThrottleWithTheServiceSpacing) {
    std::vector<std::shared_ptr<MusicbrainzThrottle>> got(8);
    {
        std::vector<std::jthread> callers;
        for (auto& slot : got) callers.emplace_back([&slot] { slot = musicbrainz_throttle(); });
    }
    for (const auto& t : got) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t.get(), got.front().get());
    }
    EXPECT_EQ(got.front()->min_spacing(), std::chrono::milliseconds(1100));
    // Each call hands out one more reference to the same throttle.
    const auto before = got.front().use_count();
    const auto another = musicbrainz_throttle();
    EXPECT_EQ(got.front().use_count(), before + 1);
}

// A fake clock whose pauses move it forward, so one thread walks through the
// slots as a real sender would, without waiting.
struct SteppedTime {
    clock::ScopedTestClock clock{1'000'000};
    std::vector<milliseconds> pauses;
    clock::ScopedTestSleep sleep{[this](milliseconds d) {
        pauses.push_back(d);
        clock.advance(d.count());
    }};
};

TEST(MusicbrainzThrottle, SendsTheFirstAtOnceAndEachLaterOneSpacingAfterTheOneBefore) {
    SteppedTime time;
    MusicbrainzThrottle throttle(kMinRequestSpacing);
    EXPECT_FALSE(throttle.next_slot());
    std::vector<std::int64_t> sent;
    for (int i = 0; i < 3; ++i) {
        throttle.wait_turn();
        sent.push_back(time.clock.now());
    }
    EXPECT_EQ(sent, (std::vector<std::int64_t>{1'000'000, 1'001'100, 1'002'200}));
    EXPECT_EQ(time.pauses, (std::vector<milliseconds>{milliseconds(1100), milliseconds(1100)}));

    // After an idle spell longer than the spacing the next one goes at once.
    time.clock.advance(5'000);
    time.pauses.clear();
    throttle.wait_turn();
    EXPECT_TRUE(time.pauses.empty());
    EXPECT_EQ(*throttle.next_slot(), Instant(time.clock.now() + 1100));
}

TEST(MusicbrainzThrottle, CallersAskingAtTheSameMomentGetSlotsOneSpacingApartInTheirOrder) {
    clock::ScopedTestClock clock(50'000);
    std::mutex mutex;
    std::vector<milliseconds> pauses;
    clock::ScopedTestSleep sleep([&](milliseconds d) {
        std::lock_guard lock(mutex);
        pauses.push_back(d);
    });
    MusicbrainzThrottle throttle(kMinRequestSpacing);
    {
        std::vector<std::jthread> tasks;
        for (int i = 0; i < 3; ++i) tasks.emplace_back([&] { throttle.wait_turn(); });
    }
    std::sort(pauses.begin(), pauses.end());
    EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(1100), milliseconds(2200)}));
    // Reservations are handed out in the order they are taken.
    EXPECT_EQ(throttle.reserve(), Instant(50'000 + 3 * 1100));
    EXPECT_EQ(throttle.reserve(), Instant(50'000 + 4 * 1100));
}

TEST(MusicbrainzThrottle, BackOffPushesTheNextSlotOutButNeverPullsItIn) {
    SteppedTime time;
    MusicbrainzThrottle throttle(kMinRequestSpacing);
    throttle.back_off(milliseconds(5'000));
    EXPECT_EQ(*throttle.next_slot(), Instant(1'005'000));

    // A shorter delay that ends before the reserved slot changes nothing.
    throttle.back_off(milliseconds(2'000));
    EXPECT_EQ(*throttle.next_slot(), Instant(1'005'000));

    throttle.wait_turn();
    EXPECT_EQ(time.pauses, (std::vector<milliseconds>{milliseconds(5'000)}));
    EXPECT_EQ(time.clock.now(), 1'005'000);
    // The spacing still follows the pushed slot.
    throttle.wait_turn();
    EXPECT_EQ(time.clock.now(), 1'006'100);
}

}  // namespace
}  // namespace larkspin::musicbrainz
