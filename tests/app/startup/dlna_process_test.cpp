// The media server as the running program serves it: the settings page starts
// it on a port the system picks, a taken port is reported, the stored switch
// starts it again at the next launch, and without any network interface the
// HTTP side still runs while discovery says why it cannot.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/held_port.hpp"
#include "support/idle_connections.hpp"
#include "support/occurrences.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;
using test::Program;

// Waits (bounded) until the program answers with a profile active.
bool wait_until_ready(Program& program, const std::filesystem::path& home) {
    return test::wait_until(
        [&] {
            return !program.wait_for_address(0ms).empty() &&
                   call(home, "get_app_info", "{}").out.find("\"active_profile_id\":1}") != std::string::npos;
        },
        30s);
}

std::string port_in(const std::string& status) {
    std::smatch m;
    static const std::regex pattern(R"re("bound_url":"http://[0-9.]+:([0-9]+)")re");
    return std::regex_search(status, m, pattern) ? std::string(m[1]) : std::string();
}

// The Folders entry of the root listing as the server at `port` answers it.
std::string folders_entry(const std::string& port) {
    const std::string answer = test::tool_output(
        {"curl", "-s", "--max-time", "10", "-X", "POST", "--data-binary",
         "<u:Browse><ObjectID>0/folders</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag></u:Browse>",
         "http://127.0.0.1:" + port + "/control/ContentDirectory"});
    std::smatch m;
    static const std::regex pattern("childCount=&quot;([0-9]+)&quot;");
    return std::regex_search(answer, m, pattern) ? std::string(m[1]) : answer;
}

std::string healthz(const std::string& port) {
    return test::tool_output({"curl", "-s", "--max-time", "10", "http://127.0.0.1:" + port + "/healthz"});
}

TEST(DlnaProcess, TheSettingsPageStartsTheServerAndTheNextLaunchToo) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
    ASSERT_TRUE(test::run_tool({"ip", "link", "set", "lo", "up"}));
    test::TempDir home;
    {
        Program program(home.path());
        ASSERT_TRUE(wait_until_ready(program, home.path()));
        EXPECT_EQ(call(home.path(), "dlna_get_status", "{}").out,
                  R"({"enabled":false,"running":false,"server_name":"","bound_url":null,"last_error":null})");

        test::HeldPort taken(0);
        ASSERT_NE(taken.port(), 0);
        const auto refused = call(home.path(), "dlna_set_config",
                                  R"({"cfg":{"enabled":true,"server_name":"Den","port":)" +
                                      std::to_string(taken.port()) + "}}");
        EXPECT_NE(refused.out.find(R"("running":false)"), std::string::npos) << refused.out;
        EXPECT_NE(refused.out.find("\"last_error\":\"bind 0.0.0.0:" + std::to_string(taken.port()) + ": "),
                  std::string::npos)
            << refused.out;

        const auto started =
            call(home.path(), "dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"Den","port":0}})");
        EXPECT_NE(started.out.find(R"("running":true)"), std::string::npos) << started.out;
        const std::string port = port_in(started.out);
        ASSERT_FALSE(port.empty()) << started.out;
        EXPECT_NE(port, "0");
        EXPECT_EQ(healthz(port), "ok");

        // A profile switch restarts the server on the new profile's library.
        const auto profile_db = home.path() / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
        test::sqlite_answer(profile_db,
                            "INSERT INTO library (id, name, created_at, updated_at) VALUES (50, 'L', 0, 0);"
                            "INSERT INTO library_folder (library_id, path) VALUES (50, '/music');");
        EXPECT_EQ(folders_entry(port), "1");
        const auto created = call(home.path(), "create_profile", R"({"input":{"name":"Second"}})");
        ASSERT_EQ(created.status, 0) << created.out;
        std::smatch id;
        ASSERT_TRUE(std::regex_search(created.out, id, std::regex(R"re(^\{"id":([0-9]+))re"))) << created.out;
        ASSERT_EQ(call(home.path(), "switch_profile", "{\"profileId\":" + std::string(id[1]) + "}").status, 0);
        const auto switched = call(home.path(), "dlna_get_status", "{}").out;
        EXPECT_NE(switched.find(R"("running":true)"), std::string::npos) << switched;
        EXPECT_EQ(folders_entry(port_in(switched)), "0");
        ASSERT_EQ(call(home.path(), "switch_profile", R"({"profileId":1})").status, 0);
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    Program again(home.path());
    ASSERT_TRUE(wait_until_ready(again, home.path()));
    std::string status;
    EXPECT_TRUE(test::wait_until(
        [&] {
            status = call(home.path(), "dlna_get_status", "{}").out;
            return status.find(R"("running":true)") != std::string::npos;
        },
        20s))
        << status;
    EXPECT_EQ(healthz(port_in(status)), "ok");
    EXPECT_EQ(again.stop(SIGTERM), 0);
}

// Every server the program starts announces itself on each network interface: in
// a namespace of its own with only loopback nothing leaves the machine.
TEST(DlnaProcess, RunsInANetworkNamespaceOfItsOwn) {
    test::expect_passed_in_network_namespace(
        "DlnaProcess.TheSettingsPageStartsTheServerAndTheNextLaunchToo:DlnaProcess.InsideANamespaceWithOnlyLoopback:"
        "DlnaProcess.SilentConnectionsNeitherEndTheServerNorShutRenderersOut",
        3);
}

TEST(DlnaProcess, InsideANamespaceWithOnlyLoopback) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside its own network namespace";
    ASSERT_TRUE(test::run_tool({"ip", "link", "set", "lo", "up"}));
    test::TempDir home;
    Program program(home.path());
    ASSERT_TRUE(wait_until_ready(program, home.path()));
    const auto started =
        call(home.path(), "dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"Den","port":0}})");
    EXPECT_NE(started.out.find(R"("running":true)"), std::string::npos) << started.out;
    EXPECT_NE(started.out.find(R"("bound_url":"http://0.0.0.0:)"), std::string::npos) << started.out;
    EXPECT_NE(started.out.find(R"("last_error":"SSDP: no IPv4 network interface")"), std::string::npos)
        << started.out;
    EXPECT_EQ(healthz(port_in(started.out)), "ok");
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

// Another host of the network holds more connections than the program may open
// files, none sending a byte: the server keeps serving renderers while they are
// held and after they close, and its status never reads running for a server
// that has ended.
TEST(DlnaProcess, SilentConnectionsNeitherEndTheServerNorShutRenderersOut) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside its own network namespace";
    ASSERT_TRUE(test::run_tool({"ip", "link", "set", "lo", "up"}));
    test::TempDir home;
    auto launch = test::program_launch(home.path());
    // A hard limit it cannot raise: the connections alone would use it up.
    launch.argv = test::with_open_file_limits(launch.argv, 1024, 1024);
    Program program(launch);
    ASSERT_TRUE(wait_until_ready(program, home.path())) << program.report();
    const auto started =
        call(home.path(), "dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"Den","port":0}})");
    const std::string port = port_in(started.out);
    ASSERT_FALSE(port.empty()) << started.out;
    const auto description = [&] {
        return test::tool_output({"curl", "-s", "--max-time", "10", "http://127.0.0.1:" + port + "/description.xml"});
    };
    const std::string running_status = started.out;
    {
        test::IdleConnections idle(static_cast<std::uint16_t>(std::stoi(port)), 1100);
        ASSERT_EQ(idle.opened(), 1100U);
        EXPECT_NE(description().find("<friendlyName>Den</friendlyName>"), std::string::npos);
        EXPECT_EQ(call(home.path(), "dlna_get_status", "{}").out, running_status);
    }
    EXPECT_NE(description().find("<friendlyName>Den</friendlyName>"), std::string::npos);
    EXPECT_EQ(call(home.path(), "dlna_get_status", "{}").out, running_status);
    EXPECT_EQ(program.stop(SIGTERM), 0);
    const auto logs = test::program_logs(home.path());
    EXPECT_EQ(test::line_with(logs, "the DLNA HTTP server exited"), "");
    EXPECT_LE(test::occurrences(logs, "connections refused") + test::occurrences(logs, "to make room"), 3U);
}

}  // namespace
}  // namespace larkspin
