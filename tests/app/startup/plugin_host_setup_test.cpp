// The plug-in runtime as start-up installs it: one PluginHost in the managed
// state, the enricher calls over it, and its engine's epoch the one that the
// start-up ticker advances.
#include "app/startup/plugin_host_setup.hpp"

#include <gtest/gtest.h>

#include "../state/state_fixture.hpp"
#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/startup/background_tasks.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

// Builds a plug-in host inside app_state_init, hands it to the managed state and then lets the
// background ticker run against it. The link under test is one epoch counter: app_state_init
// passes it to the host as read-only, and the ticker advances it through the AppState. The host
// must therefore be built in the callback, and the ticker started only once the state exists.
TEST(PluginHostSetup, TheTickerAdvancesTheInstalledEnginesEpoch) {
    test::DataRoot root;
    auto seal = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open(root.tmp.path() / "keys"));
    // The callback can return only success or an error, so the host leaves it through this
    // captured pointer.
    std::shared_ptr<plugins::host::PluginHost> built_host;
    auto built = state::app_state_init(
        root.paths, [&](const AppPaths& paths, const std::shared_ptr<db::Pool>& app_pool,
                        std::shared_ptr<const std::atomic<std::uint64_t>> epoch) -> tl::expected<void, AppError> {
            auto host = startup::build_plugin_host(paths, app_pool, std::move(epoch),
                                                   std::make_shared<plugins::PluginServices>(), seal);
            // Passing the error on makes app_state_init itself fail, and the check on built then
            // prints the reason.
            if (!host) return tl::unexpected(host.error());
            built_host = std::move(*host);
            return {};
        });
    ASSERT_TRUE(built) << built.error().to_string();
    // Shows that the callback really ran and left a host behind.
    ASSERT_TRUE(built_host);
    const std::shared_ptr<AppState> state = *built;
    auto app = std::make_shared<framework::AppHandle>();
    app->state = std::make_shared<framework::ManagedState>();
    app->runtime = std::make_shared<runtime::Runtime>(1, 1);

    startup::manage_plugin_host(*app, built_host);
    // The checks below use the host found in the managed state, not built_host, so they cover what
    // was installed.
    const auto host = app->state->try_get<plugins::host::PluginHost>();
    ASSERT_TRUE(host);
    EXPECT_TRUE(app->state->try_get<plugins::EnricherCalls>());
    EXPECT_EQ(host->limits().fuel, 100'000'000u);
    EXPECT_EQ(host->limits().memory, 67'108'864u);
    EXPECT_EQ(host->limits().deadline, 3'000u);

    // Taken before the ticker starts; waiting for three more than this shows that it keeps ticking
    // and did not just fire once.
    const auto at_start = host->engine().epoch();
    background_tasks::plugin_epoch_ticker(*app->runtime, state);
    EXPECT_TRUE(test::wait_until([&] { return host->engine().epoch() >= at_start + 3; }));
    // The runtime stops before the two reads below, or a tick between them could make equal
    // counters look different.
    app->runtime->shutdown();
    EXPECT_EQ(host->engine().epoch(), state->plugin_epoch().load());
}

}  // namespace
}  // namespace larkspin
