// The live sync socket through the running program: start-up starts it for the
// signed-in profile, it connects to the companion stand-in with no thread of its
// own and answers a notice with a pass, and the program's exit ends it while the
// connection is open.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/base/thread_name.hpp"
#include "support/companion_program.hpp"
#include "support/companion_server.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes the journal as read up to cursor 42, so that every pass asks for one
// journal page.
void bootstrap_binding(AppState& state) {
    auto pool = state.profile_pool();
    ASSERT_TRUE(pool);
    auto bootstrapped = (*pool)->with_connection([](db::SqliteConnection& conn) {
        return conn.execute("UPDATE remote_binding SET cursor = 42, bootstrapped_at = 1");
    });
    ASSERT_TRUE(bootstrapped) << bootstrapped.error().message;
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
        test::Program first(test::headless_launch(home.path()));
        ASSERT_TRUE(test::wait_for_active_profile(first, home.path(), 1)) << first.report();
        ASSERT_EQ(first.stop(SIGTERM), 0) << first.report();
    }
    test::sign_in_first_profile(home.path(), server, bootstrap_binding);

    test::Program program(test::headless_launch(home.path()));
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
