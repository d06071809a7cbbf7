// The media server's start-up boot on a real data root: it reads the stored
// settings on a task of the runtime, so the start-up goes on before the read.
#include "app/startup/dlna_setup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "../state/state_fixture.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::startup {
namespace {

constexpr std::string_view kLoadFailed = "DLNA config load failed";

TEST(DlnaBoot, TheSettingsAreReadOnATaskAfterTheSetupHasGoneOn) {
    test::DataRoot root;
    auto built = state::app_state_init(root.paths);
    ASSERT_TRUE(built) << built.error().to_string();
    const auto state = *built;
    // Settings that cannot be read: the boot's warning shows when it ran.
    test::run_sql(state->app_pool(), "ALTER TABLE app_setting RENAME TO app_setting_gone");

    framework::AppHandle app;
    app.state = std::make_shared<framework::ManagedState>();
    app.runtime = std::make_shared<runtime::Runtime>(1, 1);
    // The one blocking thread is busy until the test lets it go.
    std::promise<void> release;
    app.runtime->spawn_blocking([held = release.get_future().share()] { held.wait(); });

    auto& logs = test::LogCapture::instance();
    const auto before = logs.count(kLoadFailed);
    install_dlna_server(app, state);
    EXPECT_EQ(logs.count(kLoadFailed), before);  // not read yet: the setup went on

    release.set_value();
    EXPECT_TRUE(test::wait_until([&] { return logs.count(kLoadFailed) == before + 1; }));
    app.runtime->shutdown();
    stop_dlna_server(app);
}

}  // namespace
}  // namespace larkspin::startup
