// The resume point a parked playback leaves: written to the profile that was
// active when it was parked, and a failure only logged.
#include "app/audio/paused_resume_point.hpp"

#include <gtest/gtest.h>

#include "../state/state_fixture.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

struct PausedResumePoint : ::testing::Test {
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
    }

    // "track|position" as stored in the active profile.
    std::string stored() const {
        auto leased = state->profile_pool();
        if (!leased) return "no profile";
        return test::resume_point_text(**leased);
    }

    test::DataRoot root;
    std::shared_ptr<AppState> state;
};

TEST_F(PausedResumePoint, StoredForTheParkingProfileOnly) {
    const auto active = state->active_profile_id();
    ASSERT_TRUE(active);
    // A profile active by the time the save runs is left alone.
    resume::save_paused_resume_point(*state, *active + 1, 7, 1234);
    EXPECT_EQ(stored(), "0|0");
    resume::save_paused_resume_point(*state, *active, 7, 1234);
    EXPECT_EQ(stored(), "7|1234");
}

TEST_F(PausedResumePoint, AFailureIsLoggedUnderTheResumeTarget) {
    auto& log = test::LogCapture::instance();
    const auto active = state->active_profile_id();
    ASSERT_TRUE(active);
    state::deactivate_profile(*state);
    const std::string line = "warning larkspin_lib::audio::engine::resume: output rebuild: paused resume point not saved err=";
    const auto before = log.count(line);
    resume::save_paused_resume_point(*state, *active, 8, 99);
    EXPECT_EQ(stored(), "no profile");
    EXPECT_EQ(log.count(line), before + 1) << log.text();
}

}  // namespace
}  // namespace larkspin
