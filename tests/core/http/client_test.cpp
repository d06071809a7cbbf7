// The HTTP client against a real server on 127.0.0.1: redirects under our own
// policy, the public-address guard on hop texts and on the address actually
// connected to, byte caps and the per-wait time-out.
#include "core/http/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "support/http_peers.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::http {
namespace {

using namespace std::chrono_literals;

// One server for the whole suite: starting python3 is the slow part.
class ClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the server starts.
        std::ofstream(dir->path() / "small.bin", std::ios::binary) << std::string(4000, 'x');
        server = new test::PythonHttpPeer(dir->path());
    }
    static void TearDownTestSuite() {
        // The server goes before the directory whose path it was given.
        delete server;
        delete dir;
    }
    // Stops each test before its body when the server has no address, instead of letting every
    // request fail in its own way.
    void SetUp() override { ASSERT_FALSE(peer.base().empty()) << "python3 test server did not start"; }

    // Options are taken by value, so tests can change and reuse theirs between calls. An agent is
    // added only when none is set.
    static Client client(ClientOptions options = {}) {
        if (options.user_agent.empty()) options.user_agent = "Tester/1.0";
        auto made = Client::create(std::move(options));
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    // Uses the request's defaults for everything but the URL. The path must start with a slash, as
    // it is appended directly to the server's base.
    Result<Response> get(const Client& c, const std::string& path) const {
        Request request;
        request.url = peer.base() + path;
        return c.send(request);
    }

    static inline test::TempDir* dir = nullptr;
    static inline test::PythonHttpPeer* server = nullptr;
    // Bound when the fixture object of a test is constructed. That happens after SetUpTestSuite,
    // so server already points to the running peer.
    const test::PythonHttpPeer& peer = *server;
};

TEST_F(ClientTest, SendsTheAgentAndHeadersAndReadsTheWholeBody) {
    Request request;
    request.url = peer.base() + "/headers";
    request.headers = {{"Accept", "audio/*"}, {"Icy-MetaData", "1"}};
    request.range_from = 7;
    // "/headers" sends back the request headers as the body, so the checks below read what really
    // went over the wire. The cap is 1 MiB.
    auto fetched = client().fetch(request, 1 << 20);
    ASSERT_TRUE(fetched.has_value()) << fetched.error().display();
    EXPECT_EQ(fetched->status, 200);
    EXPECT_NE(fetched->body.find("User-Agent: Tester/1.0\n"), std::string::npos) << fetched->body;
    EXPECT_NE(fetched->body.find("Icy-MetaData: 1\n"), std::string::npos);
    EXPECT_NE(fetched->body.find("Range: bytes=7-\n"), std::string::npos);
    // Bodies are passed through as sent: no compression is asked for.
    EXPECT_EQ(fetched->body.find("Accept-Encoding"), std::string::npos);
}

TEST_F(ClientTest, CredentialsFollowARedirectOnlyWithinTheirOrigin) {
    const auto fetch_with_credentials = [&](const std::string& path) {
        Request request;
        request.url = peer.base() + path;
        request.headers = {{"Authorization", "Basic YW5uOnNlY3JldA=="}, {"Accept", "*/*"}};
        auto fetched = client().fetch(request, 1 << 20);
        EXPECT_TRUE(fetched.has_value()) << fetched.error().display();
        // A failed fetch gives an empty text after the expectation has been recorded, so the test
        // goes on without reading a value that is not there.
        return fetched ? fetched->body : std::string();
    };
    EXPECT_NE(fetch_with_credentials("/redirect/1/headers").find("Authorization: Basic"), std::string::npos);
    // "localhost" is the same server but another origin.
    const std::string port = peer.base().substr(peer.base().rfind(':') + 1);
    const auto elsewhere = fetch_with_credentials("/goto?to=http://localhost:" + port + "/headers");
    EXPECT_EQ(elsewhere.find("Authorization"), std::string::npos) << elsewhere;
    // An empty body would also pass the check for the missing header. Finding Accept proves that
    // the request arrived and that only the credentials were dropped.
    EXPECT_NE(elsewhere.find("Accept: */*"), std::string::npos) << elsewhere;
}

TEST_F(ClientTest, FollowsRelativeRedirectsUpToTheLimit) {
    ClientOptions options;
    // "/redirect/3" uses up exactly the three hops allowed. "/redirect/4" needs one more and must
    // end in an error, not in the last 302.
    options.max_redirects = 3;
    const Client c = client(options);

    auto followed = get(c, "/redirect/3/headers");
    ASSERT_TRUE(followed.has_value()) << followed.error().display();
    EXPECT_EQ(followed->status(), 200);
    EXPECT_EQ(followed->final_url(), peer.base() + "/headers");

    auto over = get(c, "/redirect/4/headers");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, Error::Kind::TooManyRedirects);
    EXPECT_NE(over.error().display().find("too many redirects"), std::string::npos);
}

TEST_F(ClientTest, RefusesRedirectsToOtherSchemesAndLetsTheHookStop) {
    // The scheme is refused by the client's own default rules; no policy or hook is set here.
    auto refused = get(client(), "/goto?to=file:///etc/passwd");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Error::Kind::RedirectRefused);

    ClientOptions options;
    options.redirect_hook = [](const RedirectAttempt& attempt) -> tl::expected<RedirectAction, std::string> {
        // The list holds the URLs requested so far, so at the first redirect it has one entry.
        EXPECT_EQ(attempt.requested.size(), 1u);
        return RedirectAction::Stop;
    };
    auto stopped = get(client(options), "/redirect/1/headers");
    ASSERT_TRUE(stopped.has_value());
    // A stop from the hook is no error: the caller receives the redirect answer itself.
    EXPECT_EQ(stopped->status(), 302);
}

TEST_F(ClientTest, CookiesAndCredentialsStayWithTheirOrigin) {
    const auto sent = [&](const std::string& path) {
        Request request;
        request.url = peer.base() + path;
        // The cookie header is written in lower case on purpose of the check: header names ignore
        // case, so it must be dropped on a change of origin just like "Cookie".
        request.headers = {{"cookie", "session=secret"}, {"Authorization", "Bearer token"}, {"Accept", "text/*"}};
        auto fetched = client().fetch(request, 1 << 20);
        EXPECT_TRUE(fetched.has_value()) << fetched.error().display();
        return fetched ? fetched->body : std::string();
    };
    const std::string same = sent("/redirect/1/headers");
    // The hop stays on the same origin, so both secrets must survive it. Without this half, a
    // client that dropped them on every redirect would pass too.
    EXPECT_NE(same.find("session=secret"), std::string::npos) << same;
    EXPECT_NE(same.find("Bearer token"), std::string::npos);

    // "localhost" names the same server but is another origin than 127.0.0.1.
    const std::string port = peer.base().substr(peer.base().rfind(':') + 1);
    const std::string other = sent("/goto?to=http://localhost:" + port + "/headers");
    EXPECT_EQ(other.find("session=secret"), std::string::npos) << other;
    EXPECT_EQ(other.find("Bearer token"), std::string::npos);
    EXPECT_NE(other.find("Accept: text/*"), std::string::npos);
}

TEST_F(ClientTest, PublicOnlyRefusesPrivateHopsAndPrivateConnectedAddresses) {
    ClientOptions guarded;
    guarded.public_only = true;
    // public_only alone also shuts out loopback, so the test server itself is refused on the first
    // request.
    auto loopback = get(client(guarded), "/headers");
    ASSERT_FALSE(loopback.has_value());
    EXPECT_EQ(loopback.error().kind, Error::Kind::PrivateAddress);

    // Loopback allowed for the test server, a redirect into the local network is not.
    guarded.allow_loopback = true;
    auto redirected = get(client(guarded), "/goto?to=http://192.168.1.20/admin");
    ASSERT_FALSE(redirected.has_value());
    // A private address met on a redirect is reported as a refused hop, while the same kind of
    // address in the first URL gives PrivateAddress.
    EXPECT_EQ(redirected.error().kind, Error::Kind::RedirectRefused);

    // A public-looking name that resolves to loopback passes the text test and is
    // refused at the connected address, before the request is sent.
    const std::string port = peer.base().substr(peer.base().rfind(':') + 1);
    ClientOptions rebinding;
    rebinding.public_only = true;
    // Pins the public-looking name to loopback, so the test needs no DNS server to make a name
    // resolve to an inner address.
    rebinding.resolve = {"radio.example.com:" + port + ":127.0.0.1"};
    Request request;
    request.url = "http://radio.example.com:" + port + "/headers";
    auto rebound = client(rebinding).send(request);
    ASSERT_FALSE(rebound.has_value());
    // The kind is PrivateAddress and not RedirectRefused, because this is the address of the first
    // connection and no redirect took place.
    EXPECT_EQ(rebound.error().kind, Error::Kind::PrivateAddress);
    EXPECT_NE(rebound.error().display().find("127.0.0.1 is not public"), std::string::npos)
        << rebound.error().display();

    // The same name is fine when the guard is off.
    rebinding.public_only = false;
    // Proves that the pinned name does reach the server, so the refusal above came from the guard
    // and not from a failed connection.
    EXPECT_TRUE(client(rebinding).send(request).has_value());
}

// With stop_on_refused_hop the refused hop is not an error: the redirect answer
// itself comes back, whether the scheme check or the public-only guard refused it.
TEST_F(ClientTest, ARefusedHopCanHandBackTheRedirectItself) {
    ClientOptions options;
    options.public_only = true;
    options.allow_loopback = true;
    options.stop_on_refused_hop = true;
    // The first two targets fail on their scheme, the third on its private address; all must give
    // the same 302.
    for (const std::string target : {"file:///etc/passwd", "rtsp://radio.example.com/live", "http://192.168.1.20/"}) {
        auto stopped = get(client(options), "/goto?to=" + target);
        ASSERT_TRUE(stopped.has_value()) << target << ": " << stopped.error().display();
        EXPECT_EQ(stopped->status(), 302) << target;
    }
    // Hops that pass are still followed.
    auto followed = get(client(options), "/redirect/2/headers");
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->status(), 200);
}

TEST_F(ClientTest, AReaderCanStopBeforeTheEndOfTheBody) {
    auto response = get(client(), "/bytes/100000");
    ASSERT_TRUE(response.has_value());
    std::size_t taken = 0;
    // Returning false ends the read early, and that counts as success. The total is checked after
    // adding a piece, so it may end somewhat above 3000.
    auto read = response->read_capped_until(1 << 20, 1000, [&](std::span<const std::uint8_t> piece) {
        taken += piece.size();
        return taken < 3000;
    });
    ASSERT_TRUE(read.has_value());
    EXPECT_GE(taken, 3000u);
    // Less than the whole body was delivered, so the reader did stop and did not just run to the
    // end.
    EXPECT_LT(taken, 100000u);
}

TEST_F(ClientTest, ByteCapsHoldWhileTheBodyStreams) {
    struct Case {
        std::string path;
        std::uint64_t cap;
        bool fits;
    };
    // The cases pair a body with a cap it meets exactly or passes. 1001 bytes against 1000 is the
    // smallest excess, and the cases without a length can only be judged by counting.
    const Case cases[] = {
        {"/bytes/1000", 1000, true},
        {"/bytes/1001", 1000, false},
        {"/bytes/300000?nolength=1", 1000, false},  // no length announced
        {"/bytes/300000?nolength=1", 300000, true},
    };
    for (const auto& c : cases) {
        ClientOptions options;
        options.max_body_bytes = c.cap;
        auto response = get(client(options), c.path);
        // An answer over the cap still arrives as a response; the error comes from reading its
        // body.
        ASSERT_TRUE(response.has_value()) << c.path;
        std::uint64_t total = 0;
        std::uint8_t chunk[4096];
        Result<std::size_t> got;
        while ((got = response->read(chunk)) && *got > 0) total += *got;
        EXPECT_LE(total, c.cap) << c.path;
        if (c.fits) {
            // The message is built only when the expectation fails, so error() is not called on a
            // result that holds a value.
            EXPECT_TRUE(got.has_value()) << c.path << ": " << got.error().display();
        } else {
            ASSERT_FALSE(got.has_value()) << c.path;
            EXPECT_EQ(got.error().kind, Error::Kind::TooLarge) << c.path;
        }
    }
    Request request;
    request.url = peer.base() + "/bytes/5001";
    // fetch applies its own cap even though the client's options set none: 5001 bytes against
    // 5000.
    auto fetched = client().fetch(request, 5000);
    ASSERT_FALSE(fetched.has_value());
    EXPECT_EQ(fetched.error().kind, Error::Kind::TooLarge);
}

TEST_F(ClientTest, AStalledBodyEndsWithATimeOutAfterOneWait) {
    ClientOptions options;
    // The server sends 100 bytes and then nothing, so the 400 ms run out during the wait for more.
    options.wait_timeout = 400ms;
    auto response = get(client(options), "/stall/small.bin?after=100");
    ASSERT_TRUE(response.has_value());
    std::uint8_t chunk[4096];
    std::size_t total = 0;
    const auto started = std::chrono::steady_clock::now();
    Result<std::size_t> got;
    while ((got = response->read(chunk)) && *got > 0) total += *got;
    // What arrived before the stall is still delivered; the time-out is reported by a later read.
    EXPECT_EQ(total, 100u);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Error::Kind::Timeout);
    // The bound is generous for slow machines but below the default wait of 30 s, so it also shows
    // that the option took effect.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(ClientTest, ACancelledWaitEndsWithinAPollSliceInsteadOfTheTimeOut) {
    std::atomic<bool> cancel{false};
    ClientOptions options;  // the default 30 s wait
    // The callback captures cancel by reference, so the flag has to outlive the client and the
    // response that may still ask it.
    options.cancelled = [&] { return cancel.load(); };
    auto response = get(client(options), "/stall/small.bin?after=100");
    ASSERT_TRUE(response.has_value()) << response.error().display();
    std::uint8_t chunk[4096];
    std::size_t total = 0;
    // Takes the 100 bytes sent before the stall, possibly in several reads, so that the next read
    // has nothing ready and must wait.
    while (total < 100) {
        auto got = response->read(chunk);
        ASSERT_TRUE(got.has_value() && *got > 0);
        total += *got;
    }
    cancel = true;
    const auto started = std::chrono::steady_clock::now();
    auto got = response->read(chunk);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Error::Kind::Cancelled);
    // Far below the 30 s wait, so the read must have noticed the flag while waiting and not at the
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(ClientTest, ConnectFailuresNameOnlyTheOrigin) {
    Request request;
    // Port 1 on this machine is expected to have no listener, so the connection fails at once.
    // Path and query hold words that must not turn up in an error text, which may end up in logs.
    request.url = "http://127.0.0.1:1/secret/path?token=abc";
    auto failed = client().send(request);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, Error::Kind::Connect);
    const std::string text = failed.error().display();
    EXPECT_EQ(text.find("token"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST(ReasonPhrase, StandardCodesAndOthers) {
    EXPECT_EQ(reason_phrase(404), "Not Found");
    EXPECT_EQ(reason_phrase(206), "Partial Content");
    // A code without a standard phrase gives a fixed text instead of an empty one.
    EXPECT_EQ(reason_phrase(599), "<unknown status code>");
}

TEST(ConnectedAddress, PublicTestWithAndWithoutLoopback) {
    struct Case {
        const char* ip;
        bool loopback_allowed;
        bool pass;
    };
    const Case cases[] = {
        {"93.184.216.34", false, true}, {"127.0.0.1", false, false}, {"127.0.0.1", true, true},
        {"10.0.0.1", true, false},      {"::1", false, false},       {"::1", true, true},
        {"::ffff:192.168.0.1", true, false}, {"2606:4700::1", false, true}, {"not an ip", true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_public_ip_text(c.ip, c.loopback_allowed), c.pass) << c.ip;
}

}  // namespace
}  // namespace larkspin::http
