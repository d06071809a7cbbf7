/*
 * Drives the DLNA server through the command table and then over HTTP with curl, so that saved
 * settings, reported status and what a client receives are checked against each other. The fixture
 * starts one worker and shares its handle and the state between commands and tests. A typical test
 * saves a configuration, takes the port from the returned status and browses the root there. The
 * fixture skips itself outside a network namespace, and a plain test runs it again inside one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "app/commands/dlna/dlna_commands.hpp"
#include "app/commands/harness.hpp"
#include "app/dlna/library_fixture.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/dlna/server/profile_resources.hpp"
#include "app/state/activation.hpp"
#include "app/state/state_fixture.hpp"
#include "support/held_port.hpp"
#include "support/json_value.hpp"
#include "support/log_capture.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

using test::Succeeds;

// The status speaks of the last start, so the name is empty here although the saved configuration
// already holds "Larkspin".
constexpr const char* kNeverStarted =
    R"({"enabled":false,"running":false,"server_name":"","bound_url":null,"last_error":null})";

class DlnaCommands : public test::DlnaLibraryTest {
protected:
    // A failed ASSERT leaves just the function it stands in, so a failure in the base SetUp has to
    // be asked for before going on. TearDown runs after a skip too, with handle still null, which
    // is why it tests the pointer.
    void SetUp() override {
        if (!test::inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
        ASSERT_TRUE(test::on_loopback_only());
        DlnaLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        commands::register_dlna_commands(h.table);
        handle = start_dlna_worker();
        h.app->state->manage(state);
        h.app->state->manage(handle);
    }
    void TearDown() override {
        if (handle) handle->shut_down();
    }

    wire::Value set_config(const std::string& cfg) {
        const auto a = h.call("dlna_set_config", R"({"cfg":)" + cfg + "}");
        EXPECT_TRUE(a.ok) << a.json;
        return test::parse_json(a.ok ? a.json : "null");
    }
    // The port of a bound URL; empty when there is none.
    static std::string port_of(const wire::Value& status) {
        const auto* url = status["bound_url"].if_string();
        std::smatch m;
        // The whole URL must match: one ending in :8200 gives "8200", while one with a path after
        // the port gives an empty string.
        static const std::regex pattern(R"(http://[0-9.]+:([0-9]+))");
        if (url == nullptr || !std::regex_match(*url, m, pattern)) return {};
        return m[1];
    }
    // Asks for the children of object 0, the root. The listing comes back as XML escaped inside
    // XML, so callers search for the escaped brackets and quotes.
    std::string browse_root_via(const std::string& port) {
        return test::tool_output({"curl", "-s", "--max-time", "10", "-X", "POST", "--data-binary",
                                  "<u:Browse><ObjectID>0</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>"
                                  "</u:Browse>",
                                  "http://127.0.0.1:" + port + "/control/ContentDirectory"});
    }

    test::CommandHarness h;
    std::shared_ptr<dlna::DlnaHandle> handle;
};

TEST(DlnaCommandsOnLoopbackOnly, RunInANetworkNamespaceOfTheirOwn) {
    // The 7 is the number of TEST_F cases in the fixture and must follow when one is added or
    // removed.
    test::expect_passed_in_network_namespace("DlnaCommands.*", 7);
}

TEST_F(DlnaCommands, AnswersBeforeAnyStart) {
    EXPECT_TRUE(Succeeds(h.call("dlna_get_status"), kNeverStarted));
    EXPECT_TRUE(Succeeds(h.call("dlna_get_config"), R"({"enabled":false,"server_name":"Larkspin","port":0})"));
    // An unreadable configuration is refused before anything is saved.
    EXPECT_FALSE(h.call("dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"x","port":70000}})").ok);
    // The call above fails on 70000, past the top port 65535, and this one on the missing port.
    EXPECT_FALSE(h.call("dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"x"}})").ok);
    EXPECT_TRUE(Succeeds(h.call("dlna_get_config"), R"({"enabled":false,"server_name":"Larkspin","port":0})"));
}

TEST_F(DlnaCommands, PortZeroShowsTheChosenPortAndStopKeepsTheFlag) {
    const auto started = set_config(R"({"enabled":true,"server_name":"Den","port":0})");
    EXPECT_EQ(started["running"], wire::Value(true));
    EXPECT_EQ(started["server_name"], wire::Value("Den"));
    const std::string port = port_of(started);
    ASSERT_FALSE(port.empty()) << wire::to_json(started);
    EXPECT_NE(port, "0");
    EXPECT_EQ(test::tool_output({"curl", "-s", "--max-time", "10", "http://127.0.0.1:" + port + "/healthz"}), "ok");
    // The saved configuration keeps the 0; the number the system chose appears in the status.
    EXPECT_TRUE(Succeeds(h.call("dlna_get_config"), R"({"enabled":true,"server_name":"Den","port":0})"));

    auto& log = test::LogCapture::instance();
    // The log capture is shared across tests, so the count is compared as a difference.
    const std::size_t shutdowns = log.count("info larkspin_lib::dlna: DLNA shutdown requested");
    const auto stopped = set_config(R"({"enabled":false,"server_name":"Den","port":0})");
    EXPECT_EQ(log.count("info larkspin_lib::dlna: DLNA shutdown requested"), shutdowns + 1);
    EXPECT_EQ(stopped["running"], wire::Value(false));
    EXPECT_TRUE(stopped["bound_url"].is_null());
    EXPECT_EQ(stopped["enabled"], wire::Value(true));  // the flag of the last start
}

TEST_F(DlnaCommands, TakenPortIsReportedInTheStatus) {
    auto& log = test::LogCapture::instance();
    // Held until the test ends, so the server's bind to the same port must fail. The command
    // itself still succeeds and the status carries the failure.
    test::HeldPort taken(0);
    ASSERT_NE(taken.port(), 0);
    const auto status =
        set_config(R"({"enabled":true,"server_name":"Den","port":)" + std::to_string(taken.port()) + "}");
    EXPECT_EQ(status["running"], wire::Value(false));
    EXPECT_TRUE(status["bound_url"].is_null());
    EXPECT_EQ(status["last_error"],
              wire::Value("bind 0.0.0.0:" + std::to_string(taken.port()) + ": Address already in use"));
    // The space after the port ends the number, so a search for 4500 does not also count a line
    // about 45001.
    EXPECT_EQ(log.count("warning larkspin_lib::dlna: DLNA bind failed bind_addr=0.0.0.0:" + std::to_string(taken.port()) +
                        " "),
              1u);
}

TEST_F(DlnaCommands, LabelsReachTheRunningServer) {
    EXPECT_TRUE(Succeeds(h.call("dlna_set_labels", R"({"labels":{"artists":"Künstler","albums":"Alben",)"
                                                   R"("genres":"Genres","playlists":"Listen","folders":"Ordner"}})"),
                         "null"));
    // Labels given before the start reach the server once it runs; the second set below is read
    // through the same port, with no start in between.
    const std::string port = port_of(set_config(R"({"enabled":true,"server_name":"Den","port":0})"));
    ASSERT_FALSE(port.empty());
    EXPECT_NE(browse_root_via(port).find("&lt;dc:title&gt;Künstler&lt;/dc:title&gt;"), std::string::npos);
    EXPECT_TRUE(Succeeds(h.call("dlna_set_labels", R"({"labels":{"artists":"A","albums":"B",)"
                                                   R"("genres":"C","playlists":"D","folders":"E"}})"),
                         "null"));
    EXPECT_NE(browse_root_via(port).find("&lt;dc:title&gt;A&lt;/dc:title&gt;"), std::string::npos);
    EXPECT_FALSE(h.call("dlna_set_labels", R"({"labels":{"artists":"A"}})").ok);
}

TEST_F(DlnaCommands, NoActiveProfileLeavesTheSettingsSavedAndTheServerAlone) {
    // The settings are saved before the missing profile stops the call, so a refused command still
    // changes the configuration.
    state::deactivate_profile(*state);
    const auto a = h.call("dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"Den","port":0}})");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find("no profile is currently active"), std::string::npos) << a.json;
    EXPECT_TRUE(Succeeds(h.call("dlna_get_config"), R"({"enabled":true,"server_name":"Den","port":0})"));
    EXPECT_TRUE(Succeeds(h.call("dlna_get_status"), kNeverStarted));
}

TEST_F(DlnaCommands, ProfileSwitchRestartsOnTheNewLibrary) {
    const std::string before = port_of(set_config(R"({"enabled":true,"server_name":"Den","port":0})"));
    ASSERT_FALSE(before.empty());
    EXPECT_NE(browse_root_via(before).find("childCount=&quot;3&quot;"), std::string::npos);  // three albums

    const auto second = test::DataRoot::add_profile(state->app_pool(), "Second", 5);
    ASSERT_TRUE(state::switch_profile(*state, second));
    // This has to run after switch_profile, so that the restart finds the new profile. The port is
    // read again afterwards because the configured 0 lets the restart get another one.
    dlna::follow_profile_switch(*handle, *state);
    const auto status = test::parse_json(h.call("dlna_get_status").json);
    EXPECT_EQ(status["running"], wire::Value(true));
    EXPECT_EQ(status["server_name"], wire::Value("Den"));
    const std::string after = port_of(status);
    ASSERT_FALSE(after.empty());
    const std::string root = browse_root_via(after);
    EXPECT_NE(root.find("<NumberReturned>5</NumberReturned>"), std::string::npos) << root;
    EXPECT_EQ(root.find("childCount=&quot;3&quot;"), std::string::npos) << root;  // the new library is empty

    // A server that is not running stays stopped.
    handle->stop();
    // Back to the fixture's own profile: there is a library to serve again, yet the stopped server
    // is not started.
    ASSERT_TRUE(state::switch_profile(*state, profile_id));
    dlna::follow_profile_switch(*handle, *state);
    EXPECT_FALSE(handle->status().running);
}

// A switch that leaves no profile to serve stops the server and tells why, under
// the profile commands' target.
TEST_F(DlnaCommands, ASwitchWithoutAProfileToServeStopsTheServerAndSaysSo) {
    ASSERT_FALSE(port_of(set_config(R"({"enabled":true,"server_name":"Den","port":0})")).empty());
    auto& log = test::LogCapture::instance();
    // The text ends at "err=", so the test does not depend on the reason that follows.
    constexpr std::string_view kRefreshFailed =
        "warning larkspin_lib::commands::profile: DLNA resource refresh after profile switch failed err=";
    const std::size_t before = log.count(kRefreshFailed);
    state::deactivate_profile(*state);
    dlna::follow_profile_switch(*handle, *state);
    EXPECT_FALSE(handle->status().running);
    EXPECT_EQ(log.count(kRefreshFailed), before + 1);
}

}  // namespace
}  // namespace larkspin
