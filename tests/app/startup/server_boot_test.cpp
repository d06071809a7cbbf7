// The start-up boots of the media server and of the MPD server on a real data
// root: each reads the stored settings on a task of the runtime, so the start-up
// goes on before the read.
#include "app/startup/dlna_setup.hpp"
#include "app/startup/mpd_setup.hpp"
#include "app/startup/watcher_restore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "../state/state_fixture.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::startup {
namespace {

// A state whose settings cannot be read (the boots' warnings show when they
// ran), and an application whose one blocking thread is busy until `release`.
struct ServerBoot : ::testing::Test {
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        test::run_sql(state->app_pool(), "ALTER TABLE app_setting RENAME TO app_setting_gone");
        app->state = std::make_shared<framework::ManagedState>();
        app->runtime = std::make_shared<runtime::Runtime>(1, 1);
        app->runtime->spawn_blocking([held = release.get_future().share()] { held.wait(); });
    }

    test::DataRoot root;
    std::shared_ptr<AppState> state;
    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();
    std::promise<void> release;
};

TEST_F(ServerBoot, TheDlnaSettingsAreReadOnATaskAfterTheSetupHasGoneOn) {
    constexpr std::string_view kLoadFailed = "larkspin_lib::startup::setup: DLNA config load failed";
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count(kLoadFailed);
    install_dlna_server(*app, state);
    EXPECT_EQ(logs.count(kLoadFailed), before);  // not read yet: the setup went on

    release.set_value();
    EXPECT_TRUE(test::wait_until([&] { return logs.count(kLoadFailed) == before + 1; }));
    app->runtime->shutdown();
    stop_dlna_server(*app);
}

TEST_F(ServerBoot, TheMpdSettingsAreReadOnATaskAfterTheSetupHasGoneOn) {
    constexpr std::string_view kLoadFailed = "larkspin_lib::startup::setup: MPD config load failed";
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count(kLoadFailed);
    // Without the credential store that holds its password the boot reads nothing.
    install_mpd_server(app, state);
    app->state->manage(std::shared_ptr<credential_store::CredentialStore>(
        credential_store::CredentialStore::open_owner_only(root.paths.data_root())));
    mpd_boot(app, state);
    EXPECT_EQ(logs.count(kLoadFailed), before);  // not read yet: the setup went on

    release.set_value();
    EXPECT_TRUE(test::wait_until([&] { return logs.count(kLoadFailed) == before + 1; }));
    app->runtime->shutdown();
    stop_mpd_server(*app);
    app->state->release_all();
}

// The watcher restore reads the watched folders on a task too; a profile whose
// folders cannot be read is reported under the setup step's target.
TEST_F(ServerBoot, AFailedWatcherRestoreIsReportedUnderTheSetupTarget) {
    constexpr std::string_view kRestoreFailed = "larkspin_lib::startup::setup: watcher boot restore failed";
    auto profile = state->profile_pool();
    ASSERT_TRUE(profile) << profile.error().to_string();
    test::run_sql(**profile, "ALTER TABLE library_folder RENAME TO library_folder_gone");
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count(kRestoreFailed);
    start_folder_watcher(app, state);

    release.set_value();
    EXPECT_TRUE(test::wait_until([&] { return logs.count(kRestoreFailed) == before + 1; }));
    app->runtime->shutdown();
    app->state->release_all();
}

}  // namespace
}  // namespace larkspin::startup
