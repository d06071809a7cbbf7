// Podcast work takes its profile's database only while that profile is still the
// active one; whatever else the refusal said, podcast work reads it as a profile
// change.
#include <gtest/gtest.h>

#include "app/podcast/refresh_context.hpp"
#include "support/active_profile.hpp"

namespace larkspin::podcast {
namespace {

using PodcastRepoTest = test::ActiveProfileTest;

TEST_F(PodcastRepoTest, TheActiveProfileIsHadAndAnyOtherOrNoneIsAProfileChange) {
    auto repo = podcast_repo(*state, profile_id);
    ASSERT_TRUE(repo) << repo.error().to_string();
    EXPECT_TRUE(repo->pool);

    // Another profile is active for the caller's work.
    const auto other = podcast_repo(*state, profile_id + 1);
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().as<PodcastError::ProfileChanged>());
    EXPECT_EQ(other.error().to_string(), "podcast: profile_changed");

    // No profile is active any more: still a profile change, not the slot's own text.
    auto previous = state->profile_slot().replace(std::nullopt);
    ASSERT_TRUE(previous);
    {
        // The close waits for every lease.
        [[maybe_unused]] const LeasedPool released = std::move(*repo);
    }
    previous->close();
    const auto gone = podcast_repo(*state, profile_id);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().to_string(), "podcast: profile_changed");
}

}  // namespace
}  // namespace larkspin::podcast
