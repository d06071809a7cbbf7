// Connections that send nothing, held against the interface's port by another
// local program, shut no caller out: the program takes the hard limit of open
// files as its own, holds few of them, and closes the silent ones within
// seconds.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>

#include "support/idle_connections.hpp"
#include "support/occurrences.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;
using test::Program;

// More than the soft limit of a desktop session's programs.
constexpr std::size_t kIdleCount = 1100;

std::uint16_t port_of(const std::string& address) {
    std::smatch m;
    static const std::regex pattern(R"(http://127\.0\.0\.1:([0-9]+))");
    return std::regex_search(address, m, pattern) ? static_cast<std::uint16_t>(std::stoi(m[1])) : 0;
}

TEST(IdleConnectionsProcess, SilentConnectionsToTheInterfacePortShutNoCallerOut) {
    struct Case {
        const char* name;
        unsigned soft;
        unsigned hard;
        const char* limit_taken;  // the soft limit the program runs with
    };
    const Case cases[] = {
        {"a desktop session's limits", 1024, 4096, "4096"},
        // More silent connections than the program may open files.
        {"a hard limit it cannot raise", 1024, 1024, "1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        auto launch = test::program_launch(home.path());
        launch.argv = test::with_open_file_limits(launch.argv, c.soft, c.hard);
        Program program(launch);
        const auto port = port_of(program.wait_for_address());
        ASSERT_NE(port, 0) << program.report();
        EXPECT_EQ(test::soft_open_file_limit(program.pid()), c.limit_taken);

        test::IdleConnections idle(port, kIdleCount);
        ASSERT_EQ(idle.opened(), kIdleCount);
        const auto asked = std::chrono::steady_clock::now();
        const auto info = call(home.path(), "get_app_info");
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(info.status, 0) << info.out << "\n" << program.report();
        EXPECT_LT(took, test::build_bound(5s, 15s));

        // Closed within the bound on a silent connection, far below the idle
        // limit of a caller's (a minute).
        EXPECT_TRUE(test::wait_until([&] { return idle.closed_by_server() == kIdleCount; }, 30s))
            << idle.closed_by_server() << " of " << kIdleCount << " closed";
        EXPECT_EQ(call(home.path(), "get_app_info").status, 0);
        EXPECT_EQ(program.stop(SIGTERM), 0);

        const auto logs = test::program_logs(home.path());
        EXPECT_LE(test::occurrences(logs, "accept failed") + test::occurrences(logs, "connections refused") +
                      test::occurrences(logs, "to make room"),
                  3U)
            << test::line_with(logs, "accept failed") << test::line_with(logs, "connections refused");
    }
}

}  // namespace
}  // namespace larkspin
