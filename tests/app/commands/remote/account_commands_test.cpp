// The account commands through the command table: their JSON answers, the
// trimmed address of the probe, and the status without an active profile.
#include "app/commands/remote/remote_commands.hpp"

#include <gtest/gtest.h>

#include "app/commands/harness.hpp"
#include "app/state/activation.hpp"
#include "support/companion_profile.hpp"

namespace larkspin::test {
namespace {

class AccountCommandsTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        commands::register_remote_account_commands(harness.table);
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
    }
    CommandHarness harness;
};

TEST_F(AccountCommandsTest, EachCommandAnswersTheStatusAfterItsEffect) {
    const std::string signed_out = R"({"server_url":null,"flavour":null,"username":null,"signed_in":false,)"
                                   R"("bootstrapped":false})";
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"), signed_out));
    sign_in_here();
    const std::string bound = R"({"server_url":")" + peer->base() + R"(","flavour":"larkspin",)";
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"), bound + R"("username":"user","signed_in":true,)"
                                                                    R"("bootstrapped":false})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_sign_out"), bound + R"("username":null,"signed_in":false,)"
                                                                  R"("bootstrapped":false})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_forget_server"), signed_out));
    EXPECT_TRUE(Succeeds(harness.call("remote_sign_out"), signed_out));
    EXPECT_TRUE(Fails(harness.call("remote_begin_login", R"({"url":"ftp://x"})"),
                      R"("server URL must use http or https")"));
}

TEST_F(AccountCommandsTest, DetectionTrimsTheAddress) {
    EXPECT_TRUE(Succeeds(harness.call("remote_detect_server", R"({"url":"  )" + peer->base() + R"(/  "})"),
                         R"({"flavour":"larkspin","server_type":"larkspin","server_version":"0.9.0",)"
                         R"("supports_sync":true})"));
    ASSERT_EQ(peer->request_lines().size(), 1U);
    EXPECT_EQ(peer->request_lines()[0], "GET /rest/ping?v=1.16.1&c=Larkspin&f=json");
}

TEST_F(AccountCommandsTest, WithoutAnActiveProfileTheStatusIsEmptyAndChangesFail) {
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(harness.call("remote_get_status"),
                         R"({"server_url":null,"flavour":null,"username":null,"signed_in":false,"bootstrapped":false})"));
    EXPECT_TRUE(Fails(harness.call("remote_sign_out"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(harness.call("remote_forget_server"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
