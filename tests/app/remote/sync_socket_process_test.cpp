// The live sync socket through the running program: start-up starts it for the
// signed-in profile, it connects to the companion stand-in with no thread of its
// own and answers a notice with a pass, and the program's exit ends it while the
// connection is open.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "core/base/thread_name.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/companion_server.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

// Headless and without a session bus, so the program keeps its secrets in the
// data folder's owner-only file, where the test writes the sign-in.
test::Launch headless_launch(const fs::path& home) {
    return test::program_launch(
        home, test::program_env(home, {}, {"LARKSPIN_", "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=",
                                           "DBUS_SESSION_BUS_ADDRESS="}));
}

// Binds the program's first profile to `server` with a journal already taken
// up to cursor 42, so that every pass asks for one journal page.
void sign_in_first_profile(const fs::path& home, const test::CompanionServer& server) {
    test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    auto state = AppState::build(AppPaths::create(data_root(home)));
    ASSERT_TRUE(state) << state.error().to_string();
    ASSERT_TRUE(state::activate_profile(**state, 1));
    auto seal = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open_owner_only(data_root(home)));
    test::sign_in(**state, *seal, test::CompanionSignIn{server.base()});
    auto pool = (*state)->profile_pool();
    ASSERT_TRUE(pool);
    auto bootstrapped = (*pool)->with_connection([](db::SqliteConnection& conn) {
        return conn.execute("UPDATE remote_binding SET cursor = 42, bootstrapped_at = 1");
    });
    ASSERT_TRUE(bootstrapped) << bootstrapped.error().message;
    state::deactivate_profile(**state);
}

std::int64_t open_sockets(const test::CompanionServer& server) {
    const auto answer = server.control("sockets", "");
    if (!answer) return -1;
    const auto sockets = wire::Value::parse(*answer);
    if (!sockets || !(*sockets)["open"].if_int()) return -1;
    return *(*sockets)["open"].if_int();
}

std::size_t journal_pages(const test::CompanionServer& server) {
    std::size_t n = 0;
    for (const auto& line : server.request_lines()) n += line.starts_with("GET /api/v2/sync/changes") ? 1 : 0;
    return n;
}

TEST(SyncSocketProcess, StartUpConnectsOnTheSharedRuntimeAndTheExitEndsTheOpenConnection) {
    test::TempDir home;
    fs::create_directories(home.path() / "peer");
    test::CompanionServer server(home.path() / "peer");
    ASSERT_FALSE(server.base().empty());
    {
        test::Program first(headless_launch(home.path()));
        ASSERT_TRUE(test::wait_for_active_profile(first, home.path(), 1)) << first.report();
        ASSERT_EQ(first.stop(SIGTERM), 0) << first.report();
    }
    sign_in_first_profile(home.path(), server);

    test::Program program(headless_launch(home.path()));
    ASSERT_TRUE(test::wait_until([&] { return open_sockets(server) == 1 && journal_pages(server) == 1; }, 30s))
        << program.report();
    EXPECT_EQ(test::threads_named(base::kernel_thread_name("larkspin-sync-socket"), program.pid()), 0U);
    ASSERT_TRUE(server.control("socket/notice", R"({"count":1})"));
    EXPECT_TRUE(test::wait_until([&] { return journal_pages(server) == 2; })) << program.report();

    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
    EXPECT_TRUE(test::wait_until([&] { return open_sockets(server) == 0; }));
}

}  // namespace
}  // namespace larkspin
