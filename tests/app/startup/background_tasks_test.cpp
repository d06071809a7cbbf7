// The podcast schedule hears of the profile that start-up restored: that
// activation happens before the schedule listens, so its wake must be stored.
#include "app/startup/background_tasks.hpp"

#include <gtest/gtest.h>

#include "app/podcast/refresh_schedule.hpp"
#include "app/profiles/fixture.hpp"
#include "app/state/activation.hpp"

namespace larkspin::background_tasks {
namespace {

class RestoredProfileWakeTest : public test::ProfilesFixture {
protected:
    void SetUp() override {
        ProfilesFixture::SetUp();
        (void)podcast::schedule::set_wake_listener({});  // no wake left by another test
    }
};

TEST_F(RestoredProfileWakeTest, AnActiveProfileWakesTheScheduleAndNoProfileDoesNot) {
    wake_podcast_schedule_for_restored_profile(*state);
    EXPECT_FALSE(podcast::schedule::set_wake_listener({}));

    ASSERT_TRUE(state::activate_profile(*state, create("Ann")));
    wake_podcast_schedule_for_restored_profile(*state);
    EXPECT_TRUE(podcast::schedule::set_wake_listener({}));  // the schedule's first wait ends at once
}

}  // namespace
}  // namespace larkspin::background_tasks
