// Server detection against the companion stand-in: how each ping answer is
// classed, the request it sends, and the failures before and after sending.
#include "app/remote/probe.hpp"

#include <gtest/gtest.h>

#include "app/preferences/offline.hpp"
#include "support/companion_server.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

// Gives every test its own companion server, started before the body runs. A test plans the
// answers, calls the probe with the server's base address and then looks at the result and at the
// requests that arrived.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_unique<CompanionServer>(tmp.path() / "peer");
        // A fatal failure in SetUp keeps the test body from running, so no probe is sent to an
        // empty address.
        ASSERT_FALSE(peer->base().empty());
    }
    // Declared before `peer` because members are destroyed in reverse order: the server goes
    // first, then the directory it was given.
    TempDir tmp;
    std::unique_ptr<CompanionServer> peer;
};

TEST_F(ProbeTest, ClassesEachAnswerByItsBody) {
    using remote::ServerDetection;
    struct Case {
        const char* answer;  // empty: the stand-in's own ping answer
        ServerDetection expected;
    };
    // The type matches in any case but only as a whole: "LarkSpin" is reported as "larkspin",
    // while "larkspin-fork" is just another subsonic server. A missing type or version stays empty
    // and is no failure. The 401 row shows that the body decides, not the HTTP status.
    const Case cases[] = {
        {"", {"larkspin", "larkspin", "0.9.0", true}},
        {R"({"json": {"subsonic-response": {"type": "LarkSpin", "serverVersion": "2.0"}}})",
         {"larkspin", "larkspin", "2.0", true}},
        {R"({"json": {"subsonic-response": {"type": "larkspin-fork"}}})",
         {"subsonic", "larkspin-fork", std::nullopt, false}},
        {R"({"json": {"subsonic-response": {}}})", {"subsonic", std::nullopt, std::nullopt, false}},
        {R"({"status": 401, "json": {"subsonic-response": {"status": "failed", "type": "navidrome",
             "serverVersion": "0.5", "error": {"code": 10}}}})",
         {"subsonic", "navidrome", "0.5", false}},
    };
    for (const auto& c : cases) {
        peer->plan(*c.answer ? std::string(R"({"GET /rest/ping": [)") + c.answer + "]}" : std::string("{}"));
        // The two extra slashes must not reach the request path; the target compared below has a
        // single one.
        auto found = remote::probe::probe_server(peer->base() + "//");
        ASSERT_TRUE(found) << c.answer << ": " << found.error().to_string();
        EXPECT_EQ(*found, c.expected) << c.answer;
    }
    for (const auto& r : peer->requests()) {
        EXPECT_EQ(*r["target"].if_string(), "/rest/ping?v=1.16.1&c=Larkspin&f=json");
        EXPECT_FALSE(r["headers"].contains("authorization"));
    }
}

TEST_F(ProbeTest, AnswersThatAreNoPingAndUnreachableAddressesFail) {
    // A web server's large landing page is no ping answer either.
    const std::string big_page = R"({"body": "<html>)" + std::string((1U << 20U) + 1, 'x') + R"(</html>"})";
    // A missing type was accepted above, but a type that is a number is refused. The filler of
    // big_page is 1,048,577 characters, one more than 1 MiB.
    for (const std::string& answer : {std::string(R"({"status": 404, "body": "<html>no</html>"})"),
                                      std::string(R"({"json": {}})"),
                                      std::string(R"({"json": {"subsonic-response": null}})"),
                                      std::string(R"({"json": {"subsonic-response": {"type": 7}}})"), big_page}) {
        peer->plan(std::string(R"({"GET /rest/ping": [)") + answer + "]}");
        auto found = remote::probe::probe_server(peer->base());
        ASSERT_FALSE(found) << answer.substr(0, 80);
        // The cut to 80 characters keeps the large page out of the test output.
        EXPECT_EQ(found.error().to_string(), "this URL did not answer like a music server") << answer.substr(0, 80);
    }
    auto no_scheme = remote::probe::probe_server("127.0.0.1:1");
    ASSERT_FALSE(no_scheme);
    EXPECT_EQ(no_scheme.error().to_string().rfind("could not reach the server: ", 0), 0U);
    // This body would pass as a ping if it arrived whole, so the failure comes from the dropped
    // connection and gets its own message.
    peer->plan(R"({"GET /rest/ping": [{"drop": true, "body": "{\"subsonic-response\": {}}"}]})");
    auto cut = remote::probe::probe_server(peer->base());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().to_string().rfind("could not read the server's reply: ", 0), 0U) << cut.error().to_string();

    const auto before = peer->request_count();
    offline::set_offline(true);
    auto offline = remote::probe::probe_server(peer->base());
    // The offline switch outlives this test, so it is turned back before the first assertion that
    // could leave the function early.
    offline::set_offline(false);
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().to_string(), "offline mode is on; turn it off to reach a server");
    ASSERT_TRUE(offline.error().as<AppError::Shown>());
    EXPECT_EQ(offline.error().as<AppError::Shown>()->kind, ErrorCode::OfflineServer);
    // An unchanged count shows that offline mode stops the probe before anything is sent.
    EXPECT_EQ(peer->request_count(), before);
}

}  // namespace
}  // namespace larkspin::test
