// The MPD server with the real program: the stored settings start it with the
// program, and an exit with clients still connected ends in order. The server
// listens on every interface, so this runs in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <signal.h>

#include "support/json_value.hpp"

#include <chrono>
#include <string>

#include "support/line_socket.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/program_json.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

test::Program start_program(const std::filesystem::path& root) {
    return test::Program(test::clean_session_launch(root));
}

wire::Value call_json(const test::Program& program, const std::filesystem::path& root, const std::string& command,
                         const std::string& args = {}) {
    return test::call_json(root, program.env(), command, args);
}

TEST(MpdSetupProcess, RunsInANetworkNamespaceOfItsOwn) {
    test::expect_passed_in_network_namespace("MpdSetupProcessInNamespace.*", 1);
}

class MpdSetupProcessInNamespace : public test::OwnNetworkNamespaceTest {};

TEST_F(MpdSetupProcessInNamespace, AnEnabledServerStartsWithTheProgramAndAnExitEndsItsClients) {
    test::TempDir dir;
    // The namespace's own ports are all free.
    const std::uint16_t port = 6600;
    {
        auto program = start_program(dir.path());
        ASSERT_FALSE(program.wait_for_address().empty());
        EXPECT_EQ(call_json(program, dir.path(), "mpd_get_status")["running"], false);
        const auto status = call_json(program, dir.path(), "mpd_set_config",
                                      R"({"cfg":{"enabled":true,"port":)" + std::to_string(port) +
                                          R"(,"password":"pw-7c1e-secret"}})");
        ASSERT_EQ(status["running"], true) << status;
        ASSERT_EQ(status["port"], port);

        // A client waiting in idle must not hold up the exit.
        test::LineSocket idle_client(port);
        ASSERT_EQ(idle_client.read_until("\n"), "OK MPD 0.23.0\n");
        ASSERT_TRUE(idle_client.send("password pw-7c1e-secret\nidle\n"));
        ASSERT_EQ(idle_client.read_until("\n"), "OK\n");
        EXPECT_EQ(program.stop(SIGTERM, 15s), 0);
        EXPECT_TRUE(idle_client.closed_by_peer(1s));
    }

    auto again = start_program(dir.path());
    ASSERT_FALSE(again.wait_for_address().empty());
    // The server starts among the start-up tasks once the profile is open, which
    // on a busy machine comes after the first call can be answered.
    wire::Value status;
    EXPECT_TRUE(test::wait_until(
        [&] {
            status = call_json(again, dir.path(), "mpd_get_status");
            return status["running"] == true;
        },
        30s))
        << status;
    EXPECT_EQ(status["port"], port);
    test::LineSocket client(port);
    EXPECT_EQ(client.read_until("\n"), "OK MPD 0.23.0\n");
    ASSERT_TRUE(client.send("password pw-7c1e-secret\n"));
    EXPECT_EQ(client.read_until("\n"), "OK\n");

    // The page learns that a password is set, never the password itself.
    const auto answer = test::call(dir.path(), "mpd_get_config", {}, again.env());
    ASSERT_EQ(answer.status, 0) << answer.err;
    EXPECT_EQ(answer.out.find("pw-7c1e-secret"), std::string::npos) << answer.out;
    EXPECT_EQ(test::parse_json(answer.out),
              test::parse_json(R"({"enabled":true,"port":)" + std::to_string(port) +
                               R"(,"password":"","has_password":true,"max_connections":100,"connection_timeout":60})"));
}

}  // namespace
}  // namespace larkspin
