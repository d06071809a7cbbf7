// remote_sync_now through the command table: the report as the interface reads
// it, zeros without a sign-in, the first snapshot, no event, and no profile.
#include "app/commands/remote/remote_commands.hpp"

#include <gtest/gtest.h>

#include "app/commands/harness.hpp"
#include "app/state/activation.hpp"
#include "support/companion_profile.hpp"

namespace larkspin::test {
namespace {

class SyncCommandsTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        commands::register_remote_sync_commands(harness.table);
        // The table's handlers work on the app's managed state, so the profile state and the seal
        // are handed over before a test makes its first call.
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
        announced = harness.app->events->listen("remote:synced", [this](const framework::Event&) { ++events; });
    }
    CommandHarness harness;
    framework::Subscription announced;
    int events = 0;
};

TEST_F(SyncCommandsTest, AnswersThePassReportAndAnnouncesNothing) {
    const std::string nothing = R"({"applied":0,"ignored":0,"pages":0,"cursor":0,"resnapshotted":false})";
    EXPECT_TRUE(Succeeds(harness.call("remote_sync_now"), nothing));
    // No request reached the peer, so the zeros are answered locally while nobody is signed in.
    EXPECT_TRUE(peer->request_lines().empty());
    sign_in_here();
    ASSERT_TRUE(peer->control("world", R"({"snapshot":{"cursor":12}})"));
    // The first pass after sign-in takes the snapshot: the cursor jumps from 0 to 12 without a
    // page being read. The next pass starts at 12, reads one page that holds nothing new and stays
    // at 12.
    EXPECT_TRUE(Succeeds(harness.call("remote_sync_now"),
                         R"({"applied":0,"ignored":0,"pages":0,"cursor":12,"resnapshotted":true})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_sync_now"),
                         R"({"applied":0,"ignored":0,"pages":1,"cursor":12,"resnapshotted":false})"));
    EXPECT_EQ(events, 0);
    // Deactivation comes last because the passes above need the active profile.
    state::deactivate(*state);
    EXPECT_TRUE(Fails(harness.call("remote_sync_now"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
