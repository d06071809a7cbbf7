// The account commands through the command table: their JSON answers, a sign-in
// through the browser, the trimmed address of the probe, and the status without
// an active profile.
#include "app/commands/remote/remote_commands.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "app/base/shell.hpp"
#include "app/commands/harness.hpp"
#include "app/state/activation.hpp"
#include "support/companion_profile.hpp"
#include "support/program.hpp"

namespace larkspin::test {
namespace {

class AccountCommandsTest : public CompanionProfileTest {
protected:
    // The base set-up runs first because state and seal, handed to the app here, are inherited
    // from it.
    void SetUp() override {
        CompanionProfileTest::SetUp();
        commands::register_remote_account_commands(harness.table);
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
    }
    CommandHarness harness;
};

// One binding is walked through its life: none, signed in, signed out, forgotten. The order
// matters, as each answer is the status the step before it left behind.
TEST_F(AccountCommandsTest, EachCommandAnswersTheStatusAfterItsEffect) {
    const std::string signed_out = R"({"server_url":null,"flavour":null,"username":null,"signed_in":false,)"
                                   R"("bootstrapped":false})";
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"), signed_out));
    sign_in_here();
    // The part of the answer that outlives signing out: address and flavour stay, while username
    // becomes null and signed_in false. Only forgetting the server clears these two as well.
    const std::string bound = R"({"server_url":")" + peer->base() + R"(","flavour":"larkspin",)";
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"), bound + R"("username":"user","signed_in":true,)"
                                                                    R"("bootstrapped":false})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_sign_out"), bound + R"("username":null,"signed_in":false,)"
                                                                  R"("bootstrapped":false})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_forget_server"), signed_out));
    // With no server bound, signing out is no error and answers the same empty status.
    EXPECT_TRUE(Succeeds(harness.call("remote_sign_out"), signed_out));
    EXPECT_TRUE(Fails(harness.call("remote_begin_login", R"({"url":"ftp://x"})"),
                      R"("server URL must use http or https")"));
}

// The "browser" is curl following the authorisation page's redirect back to the
// sign-in listener; the address comes with the no-break and em spaces that a copy
// from a web page brings along.
TEST_F(AccountCommandsTest, SigningInAnswersTheStatusOfTheNewBinding) {
    // Declared before the launcher, which captures it by reference, and owned out here so that a
    // curl process outlives the launcher call that started it. The launcher returns at once,
    // leaving curl to run while the command waits for the sign-in.
    std::vector<std::unique_ptr<Program>> browsers;
    shell::ScopedLauncher browser([&](std::string_view url) -> tl::expected<void, std::string> {
        Launch launch;
        launch.argv = {"curl", "-s", "-L", "-o", (tmp.path() / "page.html").string(), std::string(url)};
        launch.out = tmp.path() / "curl_out.txt";
        launch.err = tmp.path() / "curl_err.txt";
        browsers.push_back(std::make_unique<Program>(std::move(launch)));
        return {};
    });
    const auto signed_in = harness.call("remote_begin_login", R"({"url":"\u00a0 )" + peer->base() + R"(// \u2003"})");
    for (auto& b : browsers) b->stop(SIGTERM);
    EXPECT_TRUE(Succeeds(signed_in, R"({"server_url":")" + peer->base() +
                                        R"(","flavour":"larkspin","username":"user","signed_in":true,)"
                                        R"("bootstrapped":false})"));
    // Asked again to show that the binding was kept, not merely put in the sign-in's answer.
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"), R"({"server_url":")" + peer->base() +
                                                                R"(","flavour":"larkspin","username":"user",)"
                                                                R"("signed_in":true,"bootstrapped":false})"));
}

TEST_F(AccountCommandsTest, DetectionTrimsTheAddress) {
    EXPECT_TRUE(Succeeds(harness.call("remote_detect_server", R"({"url":"  \u00a0)" + peer->base() + R"(/ \u2003 "})"),
                         R"({"flavour":"larkspin","server_type":"larkspin","server_version":"0.9.0",)"
                         R"("supports_sync":true})"));
    // The probe costs one request, and stopping here otherwise keeps the index below within range.
    // Its path starts with a single slash, so the slash typed after the address was dropped too.
    ASSERT_EQ(peer->request_lines().size(), 1U);
    EXPECT_EQ(peer->request_lines()[0], "GET /rest/ping?v=1.16.1&c=Larkspin&f=json");
}

// Reading and changing differ without a profile: the status falls back to the same answer as a
// profile with no server, while signing out and forgetting have nothing to act on and report it.
TEST_F(AccountCommandsTest, WithoutAnActiveProfileTheStatusIsEmptyAndChangesFail) {
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"),
                         R"({"server_url":null,"flavour":null,"username":null,"signed_in":false,"bootstrapped":false})"));
    EXPECT_TRUE(Fails(harness.call("remote_sign_out"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(harness.call("remote_forget_server"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
