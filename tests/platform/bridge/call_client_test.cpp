/*
 * Runs the bridge's call client against a live fixture bridge and against info files with no
 * bridge behind them, then checks which starts the server refuses and how the default info file
 * path follows the environment. The info file ties these together: it carries the port, token and
 * pid, and its path is the one thing about the bridge that run_call_client is given. A call's
 * result has two halves, the returned status and the text on stdout.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bridge_fixture.hpp"

namespace larkspin::test {
namespace {

TEST_F(BridgeTest, InfoFileIsPrivateAndTheCallClientUsesIt) {
    const auto file = harness_.info_file();
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // st_mode also holds the file type, so a private regular file reads 0100600; the mask leaves
    // 0600 to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto info = bridge::read_info_file(file);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->port, port());
    EXPECT_EQ(info->token, harness_.token());
    EXPECT_EQ(info->url, origin());
    EXPECT_EQ(info->pid, static_cast<long>(getpid()));

    struct Case {
        const char* command;
        std::optional<std::string_view> args;
        int status;
        std::string out;
    };
    // Omitted arguments reach echo as an empty object. A command's error is still printed on
    // stdout as a JSON line, while arguments that do not parse print nothing there.
    const Case cases[] = {
        {"echo", R"({"k":"v"})", 0, "{\"k\":\"v\"}\n"},
        {"echo", std::nullopt, 0, "{}\n"},
        {"fail", "{}", bridge::kCallFailed, "\"it failed\"\n"},
        {"nope", "{}", bridge::kCallFailed, "\"Command nope not found\"\n"},
        {"echo", "{broken", bridge::kCallMisused, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const int status = bridge::run_call_client(c.command, c.args, file);
        // The capture ends before the checks, because gtest prints its own failures to stdout too.
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(out, c.out) << c.command;
    }
}

// Not running is told apart from a call that is wrong in itself.
TEST(CallClientTest, UnreachableProgramHasAStatusOfItsOwn) {
    TempDir dir;
    const auto file = dir.path() / "run" / "bridge.json";
    EXPECT_EQ(bridge::run_call_client("echo", "{}", file), bridge::kCallNotRunning);  // no file
    // Arguments that are not JSON are the caller's fault whether or not a player runs.
    EXPECT_EQ(bridge::run_call_client("echo", "{broken", file), bridge::kCallMisused);

    // A file left by an ended process.
    const pid_t child = fork();
    // _exit skips the exit handlers and stdio flushing of the copied test process, so buffered
    // output is not written twice.
    if (child == 0) _exit(0);
    // Until it is reaped, the ended child stays a zombie whose pid still exists.
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(bridge::write_info_file(file, {"http://127.0.0.1:9", 9, std::string(64, 'a'), child}));
    EXPECT_EQ(bridge::run_call_client("echo", "{}", file), bridge::kCallNotRunning);

    // A live process but nothing listening.
    asio::io_context io;
    // Port 0 lets the kernel pick a free port; closing the acceptor then leaves a number nobody
    // listens on.
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto closed_port = probe.local_endpoint().port();
    probe.close();
    // The pid is this test's own, so the process does exist and the failure has to come from the
    // port.
    ASSERT_TRUE(bridge::write_info_file(file, {"", closed_port, std::string(64, 'a'), static_cast<long>(getpid())}));
    EXPECT_EQ(bridge::run_call_client("echo", "{}", file), bridge::kCallNotRunning);

    // A file that others could read is not trusted.
    chmod(file.c_str(), 0644);
    EXPECT_FALSE(bridge::read_info_file(file));
}

TEST(BridgeStartTest, RefusesNonLoopbackAndIncompleteApps) {
    TempDir dir;
    auto app = std::make_shared<framework::AppHandle>();
    auto invoke = [](framework::CommandCall&&) { return false; };
    // The handle has no events, main_loop or runtime yet. They are filled in next, so that the
    // later refusals come from the host or the port.
    EXPECT_FALSE(bridge::BridgeServer::start(app, invoke, {}));
    app->events = framework::EventBus::create();
    app->main_loop = std::make_shared<framework::MainLoop>();
    app->runtime = std::make_shared<runtime::Runtime>(1, 1);
    for (const char* host : {"0.0.0.0", "192.0.2.1", "not-an-address"}) {
        const auto r = bridge::BridgeServer::start(app, invoke, {host, 0, {}});
        EXPECT_FALSE(r) << host;
    }
    // A port already taken is reported, not thrown.
    auto first = bridge::BridgeServer::start(app, invoke, {"127.0.0.1", 0, {}});
    ASSERT_TRUE(first) << first.error();
    // The first server is still running and holds the port it was given.
    const auto taken = bridge::BridgeServer::start(app, invoke, {"127.0.0.1", (*first)->port(), {}});
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().find("cannot listen"), std::string::npos);
    (*first)->stop();
    app->runtime->shutdown();
}

TEST(DefaultInfoFileTest, FollowsTheXdgFolders) {
    struct Case {
        const char* runtime_dir;
        const char* state_home;
        const char* expected;
    };
    // An absolute runtime folder wins over the state folder; a relative one is passed over, and
    // with no state folder either, the path falls back to HOME.
    const Case cases[] = {
        {"/run/user/1000", "/s", "/run/user/1000/larkspin/bridge.json"},
        {nullptr, "/s", "/s/app.larkspin/bridge.json"},
        {"relative", nullptr, "/home/u/.local/state/app.larkspin/bridge.json"},
    };
    // Copies the value, since later setenv calls may invalidate getenv's pointer, and keeps unset
    // apart from empty.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto saved_runtime = keep("XDG_RUNTIME_DIR"), saved_state = keep("XDG_STATE_HOME"), saved_home = keep("HOME");
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        set("XDG_RUNTIME_DIR", c.runtime_dir);
        set("XDG_STATE_HOME", c.state_home);
        // A failed EXPECT lets the test go on, so the process-wide variables are still restored
        // below.
        EXPECT_EQ(bridge::default_info_file(), c.expected);
    }
    set("XDG_RUNTIME_DIR", saved_runtime ? saved_runtime->c_str() : nullptr);
    set("XDG_STATE_HOME", saved_state ? saved_state->c_str() : nullptr);
    set("HOME", saved_home ? saved_home->c_str() : nullptr);
}

}  // namespace
}  // namespace larkspin::test
