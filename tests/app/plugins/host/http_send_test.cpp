// A plug-in's HTTP exchanges against a real server on 127.0.0.1: what reaches
// the server, what comes back, and what never leaves the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/plugins/host/http_send.hpp"
#include "support/http_peers.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::plugins::host {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The order of the members matters: peer takes its folder from root, so root is built before it
// and destroyed after it. The client and the allowlist are filled in SetUp.
class HttpSendTest : public ::testing::Test {
protected:
    // The setup is done here and not in a constructor because the ASSERT macros return from the
    // function, which a constructor does not permit. A failure here also keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_FALSE(peer.base().empty());
        auto made = make_plugin_http_client();
        ASSERT_TRUE(made);
        client.emplace(std::move(*made));
        auto compiled = compile_allowlist({peer.base() + "/**"});
        ASSERT_TRUE(compiled);
        allowlist = std::move(*compiled);
    }

    tl::expected<HttpResponse, std::string> get(const std::string& path, bool offline = false) {
        return send(*client, offline, allowlist, HttpRequest{"GET", peer.base() + path, {}, std::nullopt});
    }

    // Requests the server has answered, "/requests" itself not counted.
    int requests_seen() {
        // The count is fetched through the same client and allowlist as the requests under test. A
        // failed fetch gives -1, which equals no expected count.
        auto answered = get("/requests");
        EXPECT_TRUE(answered) << (answered ? "" : answered.error());
        return answered ? std::stoi(text_of(answered->body)) : -1;
    }

    test::TempDir root;
    test::PythonHttpPeer peer{root.path()};
    std::optional<http::Client> client;
    std::vector<AllowPattern> allowlist;
};

TEST_F(HttpSendTest, RedirectsComeBackUnfollowed) {
    auto answered = get("/goto?to=" + peer.base() + "/status/200");
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(answered->status, 302);
    bool has_location = false;
    // The comparison is case-sensitive and relies on response names arriving in lower case.
    for (const auto& [name, value] : answered->headers) has_location |= name == "location";
    EXPECT_TRUE(has_location);
    // One request means that the redirect's target was not asked for; following it would have made
    // the count 2.
    EXPECT_EQ(requests_seen(), 1);
    // An error status is an answer, not a refusal.
    auto missing = get("/status/404");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(HttpSendTest, BodyCapHoldsWithAndWithoutADeclaredLength) {
    auto at_cap = get("/bytes/10485760");
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->body.size(), kMaxResponseBodyBytes);
    // The body is one byte over the cap of 10485760. In the second address no length is announced,
    // so the excess shows only while the body is being read.
    for (const char* path : {"/bytes/10485761", "/bytes/10485761?nolength=1"}) {
        auto over = get(path);
        ASSERT_FALSE(over) << path;
        EXPECT_EQ(over.error(), "response body too large");
    }
}

TEST_F(HttpSendTest, MalformedHeadersAndOfflineModeSendNothing) {
    const std::string echo = peer.base() + "/echo";
    // A line feed, a carriage return and the DEL character: the first would otherwise start a
    // header line of its own in the request.
    for (const char* value : {"a\nInjected: yes", "a\rb", "a\x7f"}) {
        auto refused = send(*client, false, allowlist, HttpRequest{"GET", echo, {{"X-Value", value}}, std::nullopt});
        ASSERT_FALSE(refused);
        // The refusal must not repeat the server's address.
        EXPECT_EQ(refused.error().find(peer.base()), std::string::npos) << refused.error();
    }
    EXPECT_FALSE(send(*client, false, allowlist, HttpRequest{"GET", echo, {{"Bad Name", "v"}}, std::nullopt}));
    // Offline mode answers with a 503 made by the host, with no headers and no body. It is a
    // response and not an error, so a plug-in handles it as it would a server that is unavailable.
    auto offline = get("/echo", true);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->status, 503);
    EXPECT_TRUE(offline->headers.empty());
    EXPECT_TRUE(offline->body.empty());
    // This count covers the refused headers and the offline call together: none of them reached
    // the server.
    EXPECT_EQ(requests_seen(), 0);
}

TEST_F(HttpSendTest, RefusalsNameWhatWasRefused) {
    // Neither host nor port matches the allowlist. The text expected below is the refusal and not
    // a connection error, so the check comes before any attempt to connect.
    const std::string outside = "http://127.0.0.2:1/x";
    auto denied = send(*client, false, allowlist, HttpRequest{"GET", outside, {}, std::nullopt});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "permission denied: " + outside);
    // An empty allowlist permits nothing; it does not mean that there is no restriction.
    auto nothing = send(*client, false, {}, HttpRequest{"GET", peer.base() + "/echo", {}, std::nullopt});
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), "permission denied: " + peer.base() + "/echo");
    // The address is allowed here, so the space in the method is the only cause of the refusal.
    auto method = send(*client, false, allowlist, HttpRequest{"GE T", peer.base() + "/echo", {}, std::nullopt});
    ASSERT_FALSE(method);
    EXPECT_EQ(method.error(), "invalid http method: GE T");
    EXPECT_EQ(requests_seen(), 0);
}

TEST_F(HttpSendTest, MethodHeadersAndBodyGoOutAsGiven) {
    // The body mixes a two-byte UTF-8 character with control bytes, so any conversion of it as
    // text would show in the echo.
    const std::string payload = "caf\xc3\xa9 \x01\x02";
    HttpRequest request{"BREW", peer.base() + "/echo", {{"X-Twice", "one"}, {"X-Twice", "two"}},
                        std::vector<std::uint8_t>(payload.begin(), payload.end())};
    auto answered = send(*client, false, allowlist, request);
    ASSERT_TRUE(answered) << answered.error();
    const std::string echoed = text_of(answered->body);
    EXPECT_TRUE(echoed.starts_with("BREW\n")) << echoed;
    // A repeated name stays two lines in the given order and is not merged into one.
    EXPECT_NE(echoed.find("X-Twice: one\nX-Twice: two\n"), std::string::npos) << echoed;
    // The client adds no User-Agent of its own.
    EXPECT_EQ(echoed.find("User-Agent"), std::string::npos) << echoed;
    EXPECT_TRUE(echoed.ends_with("\n\n" + payload)) << echoed;

    auto heads = get("/answerheaders");
    ASSERT_TRUE(heads);
    HeaderPairs kept;
    for (const auto& pair : heads->headers)
        if (pair.first.starts_with("x-")) kept.push_back(pair);
    // Repeated response headers stay separate pairs too. The pair x-accent is kept with an empty
    // value and not left out. The "x-" filter sets aside headers that the server adds by itself.
    EXPECT_EQ(kept, (HeaderPairs{{"x-twice", "one"}, {"x-twice", "two"}, {"x-accent", ""}}));
}

TEST_F(HttpSendTest, AFailedConnectionShowsNoAddress) {
    // A port that was just free: nothing listens there.
    const std::string closed = "http://127.0.0.1:9/secret/path?token=abc";
    // The fixture's list covers only the peer's base, so this address needs its own list;
    // otherwise the call would end in a permission refusal before it tried to connect.
    auto compiled = compile_allowlist({"http://127.0.0.1:9/**"});
    ASSERT_TRUE(compiled);
    auto failed = send(*client, false, *compiled, HttpRequest{"GET", closed, {}, std::nullopt});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("error sending request")) << failed.error();
    // The path and the query can carry secrets, and the error text goes to the plug-in, so neither
    // part may appear in it.
    EXPECT_EQ(failed.error().find("secret"), std::string::npos) << failed.error();
    EXPECT_EQ(failed.error().find("token"), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace larkspin::plugins::host
