// What the profile switch's service followers say when a service cannot follow
// the new profile: warnings under the profile commands' target.
#include <gtest/gtest.h>

#include <memory>

#include "app/commands/profile/switch_followers.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "harness.hpp"
#include "support/log_capture.hpp"
#include "support/network_source_profile.hpp"

namespace larkspin {
namespace {

class SwitchFollowers : public test::NetworkSourceProfileTest {};

TEST_F(SwitchFollowers, ANetworkSourceReloadThatFailsIsTheProfileCommandsWarning) {
    auto& logs = test::LogCapture::instance();
    constexpr const char* kWarning =
        "larkspin_lib::commands::profile: network sources: reload after a profile switch failed";
    const auto before = logs.count(kWarning);
    test::CommandHarness h;
    h.app->state->manage(seal);
    watcher::FolderWatcher folder_watcher{watcher::WatcherOptions{}};
    // The sources of the profile now active cannot be read.
    put("ALTER TABLE network_source RENAME TO network_source_unreadable");

    const auto followers = commands::switch_followers(h.app, *state, folder_watcher);
    ASSERT_TRUE(followers.follow_services);
    followers.follow_services();
    EXPECT_EQ(logs.count(kWarning), before + 1) << logs.text();
    folder_watcher.stop_all();
}

}  // namespace
}  // namespace larkspin
