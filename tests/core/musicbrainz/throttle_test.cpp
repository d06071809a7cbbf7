// The one MusicBrainz throttle of the process.
#include "core/musicbrainz/throttle.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace larkspin::musicbrainz {
namespace {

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

}  // namespace
}  // namespace larkspin::musicbrainz
