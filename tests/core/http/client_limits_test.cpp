// The client's limits against real servers on 127.0.0.1: redirect chains under
// the policies (plain and local TLS with a CA of the test's own), byte caps by
// declared length and while the body streams, the time-out of the whole exchange,
// and the system proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/http/client.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/http/test_network.hpp"
#include "support/http_peers.hpp"
#include "support/local_tls.hpp"
#include "support/process_memory.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The last name ends in the same letters as the first but is no subdomain of it. The certificate
// covers it as well, so when a hop there is not followed, the redirect policy decided it and not
// TLS.
const std::vector<std::string> kTlsNames = {"coverartarchive.org", "img.coverartarchive.org", "ia800.us.archive.org",
                                            "xcoverartarchive.org"};

// Holds one plain and one TLS server for the whole suite, with helpers that build clients and URLs
// for them. The servers are shared, so a test must not stop or change them.
class ClientLimits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        plain = new test::PythonHttpPeer(dir->path());
        // When the certificates cannot be made, tls and tls_certs stay null. Tests that use TLS
        // must therefore check tls before they call https() or tls_options(), which dereference
        // these pointers.
        if (auto certs = test::make_test_certificates(dir->path() / "tls", kTlsNames)) {
            tls_certs = new test::TestCertificates(*certs);
            tls = new test::PythonHttpsPeer(dir->path(), *certs);
        }
    }
    static void TearDownTestSuite() {
        // The servers go before the directory whose path they were given.
        delete tls;
        delete tls_certs;
        delete plain;
        delete dir;
        tls = nullptr;
        tls_certs = nullptr;
    }
    // An assertion in SetUp keeps the test body from running, so no test sends requests to an
    // empty base URL.
    void SetUp() override { ASSERT_FALSE(plain->base().empty()) << "python3 test server did not start"; }

    // Takes the options by value, so a test can reuse its own copy. A user agent is filled in only
    // when the test has not set one.
    static Client client(ClientOptions options = {}) {
        if (options.user_agent.empty()) options.user_agent = "Tester/1.0";
        auto made = Client::create(std::move(options));
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }
    // The last two members are the headers and the start of a byte range, both left out here.
    static Result<Response> get(const Client& c, const std::string& url) { return c.send(Request{"GET", url, {}, {}}); }
    static std::string port_of_tls() { return std::to_string(tls->port()); }
    // The https origin of one of the certificate's names, mapped to the TLS peer.
    static std::string https(const std::string& name) { return "https://" + name + ":" + port_of_tls(); }
    static ClientOptions tls_options() {
        ClientOptions options;
        options.ca_file = tls_certs->ca.string();
        // Each entry has the form name:port:address and pins the name to this machine, so the real
        // hosts are not contacted. The port is part of the entry, so a URL for the same name must
        // carry the server's port to be covered.
        for (const auto& name : kTlsNames) options.resolve.push_back(name + ":" + port_of_tls() + ":127.0.0.1");
        return options;
    }

    static inline test::TempDir* dir = nullptr;
    static inline test::PythonHttpPeer* plain = nullptr;
    static inline test::TestCertificates* tls_certs = nullptr;
    static inline test::PythonHttpsPeer* tls = nullptr;
};

TEST_F(ClientLimits, SameOriginChainsFollowTenHopsAndHandBackOtherOrigins) {
    ClientOptions options;
    options.redirect_policy = same_origin_redirect;
    const Client c = client(options);

    // Ten hops are the most that pass under this policy; the next request needs eleven and fails
    // with an error, not with the last redirect.
    auto ten = get(c, plain->base() + "/redirect/10/headers");
    ASSERT_TRUE(ten.has_value()) << ten.error().display();
    EXPECT_EQ(ten->status(), 200);
    EXPECT_EQ(ten->final_url(), plain->base() + "/headers");

    auto eleven = get(c, plain->base() + "/redirect/11/headers");
    ASSERT_FALSE(eleven.has_value());
    EXPECT_EQ(eleven.error().kind, Error::Kind::TooManyRedirects);
    EXPECT_NE(eleven.error().display().find("too many redirects"), std::string::npos);

    // Another host (localhost is not 127.0.0.1 by origin) and another port.
    const std::string port = plain->base().substr(plain->base().rfind(':') + 1);
    // Nothing has to listen on port 1: the hop is handed back before any connection to it is
    // tried.
    for (const std::string& to : {"http://localhost:" + port + "/headers", std::string("http://127.0.0.1:1/headers")}) {
        auto other = get(c, plain->base() + "/goto?to=" + to);
        ASSERT_TRUE(other.has_value()) << to;
        // A hop to another origin counts as an answer, not an error. The caller gets the 302 with
        // its Location untouched and can decide for itself.
        EXPECT_EQ(other->status(), 302) << to;
        EXPECT_EQ(other->header("Location"), to);
    }
}

TEST_F(ClientLimits, HttpsToHttpOnTheSameHostIsHandedBack) {
    ASSERT_NE(tls, nullptr) << "openssl could not make the test certificates";
    ClientOptions options = tls_options();
    options.redirect_policy = same_origin_redirect;
    const Client c = client(options);
    const std::string origin = https("coverartarchive.org");
    auto same = get(c, origin + "/redirect/2/headers");
    ASSERT_TRUE(same.has_value()) << same.error().display();
    EXPECT_EQ(same->status(), 200);
    // Host and port stay the same and only the scheme changes, so the 302 shows that the scheme is
    // part of the origin.
    auto down = get(c, origin + "/goto?to=http://coverartarchive.org:" + port_of_tls() + "/headers");
    ASSERT_TRUE(down.has_value()) << down.error().display();
    EXPECT_EQ(down->status(), 302);
}

TEST_F(ClientLimits, ArchiveRedirectsFollowHttpsSubdomainsOnly) {
    ASSERT_NE(tls, nullptr) << "openssl could not make the test certificates";
    ClientOptions options = tls_options();
    // The policy needs the two allowed domains besides the attempt, so a lambda binds them to fit
    // the option's signature.
    options.redirect_policy = [](const RedirectAttempt& a) {
        return archive_redirect(a, "coverartarchive.org", "archive.org");
    };
    const Client c = client(options);
    const std::string start = https("coverartarchive.org") + "/goto?to=";

    // The target lies two labels below archive.org, so deeper subdomains pass as well as direct
    // ones.
    auto image = get(c, start + https("ia800.us.archive.org") + "/headers");
    ASSERT_TRUE(image.has_value()) << image.error().display();
    EXPECT_EQ(image->status(), 200);
    EXPECT_EQ(image->final_url(), https("ia800.us.archive.org") + "/headers");

    // Each target breaks one condition only: the first is https but merely ends in the right
    // letters, the second is a true subdomain but plain http.
    for (const std::string& to : {https("xcoverartarchive.org") + "/headers",
                                 "http://img.coverartarchive.org:" + port_of_tls() + "/headers"}) {
        auto refused = get(c, start + to);
        ASSERT_TRUE(refused.has_value()) << refused.error().display();
        EXPECT_EQ(refused->status(), 302) << to;
    }

    // This policy stops after five hops, half of what the same-origin policy allows.
    auto five = get(c, https("img.coverartarchive.org") + "/redirect/5/headers");
    ASSERT_TRUE(five.has_value()) << five.error().display();
    EXPECT_EQ(five->status(), 200);
    auto six = get(c, https("img.coverartarchive.org") + "/redirect/6/headers");
    ASSERT_FALSE(six.has_value());
    EXPECT_EQ(six.error().kind, Error::Kind::TooManyRedirects);
    EXPECT_NE(six.error().display().find("too many redirects"), std::string::npos);

    // Without the CA the same server is refused: the system's trust store is used.
    ClientOptions untrusted = tls_options();
    // The pinned names stay in place, so the client still reaches the same server and only the
    // trust in its certificate changes.
    untrusted.ca_file.clear();
    auto failed = get(client(untrusted), https("coverartarchive.org") + "/headers");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, Error::Kind::Certificate);
    EXPECT_NE(failed.error().display().find("certificate"), std::string::npos) << failed.error().display();
}

TEST_F(ClientLimits, CapsAcceptTheirSizeAndRefuseOneMoreByLengthOrWhileStreaming) {
    // The caps are 2, 8, 16 and 10 MiB. A body of exactly the cap must pass, and one byte more
    // must fail.
    for (const std::uint64_t cap : {2'097'152ull, 8'388'608ull, 16'777'216ull, 10'485'760ull}) {
        SCOPED_TRACE(cap);
        const Client plain_client = client();
        auto exact = plain_client.fetch(Request{"GET", plain->base() + "/bytes/" + std::to_string(cap), {}, {}}, cap);
        ASSERT_TRUE(exact.has_value()) << exact.error().display();
        EXPECT_EQ(exact->body.size(), cap);
        // The chunked body declares no length, so here the cap is checked against the bytes as
        // they arrive.
        auto chunked_exact =
            plain_client.fetch(Request{"GET", plain->base() + "/chunked/" + std::to_string(cap), {}, {}}, cap);
        ASSERT_TRUE(chunked_exact.has_value()) << chunked_exact.error().display();
        EXPECT_EQ(chunked_exact->body.size(), cap);

        // The server declares one byte more and then sends nothing for 30 s: the
        // refusal cannot have waited for the body.
        const std::string one_more = std::to_string(cap + 1);
        ClientOptions capped;
        capped.max_body_bytes = cap;
        // The cap can come from the call or from the client's options. The first client has none
        // of its own and relies on the argument of read_all; the second has both.
        for (const Client& c : {plain_client, client(capped)}) {
            const auto started = Clock::now();
            auto declared = c.send(Request{"GET", plain->base() + "/declared/" + one_more, {}, {}});
            // send succeeds even though the declared length is over the cap; the refusal comes
            // when the body is read.
            ASSERT_TRUE(declared.has_value()) << declared.error().display();
            auto body = declared->read_all(cap);
            ASSERT_FALSE(body.has_value());
            EXPECT_EQ(body.error().kind, Error::Kind::TooLarge);
            EXPECT_LT(Clock::now() - started, 10s);
        }
        // No length is declared here, so the client can find the extra byte only by counting.
        auto streamed = client(capped).send(Request{"GET", plain->base() + "/chunked/" + one_more, {}, {}});
        ASSERT_TRUE(streamed.has_value());
        std::uint64_t total = 0;
        std::uint8_t chunk[65536];
        Result<std::size_t> got;
        while ((got = streamed->read(chunk)) && *got > 0) total += *got;
        // The loop ends on an error or on a read of 0 bytes, the normal end of a body. A missing
        // value proves that the oversized body was not passed off as complete.
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind, Error::Kind::TooLarge);
        // The reader is not handed more than the cap, even though the server sent more.
        EXPECT_LE(total, cap);
    }
}

TEST_F(ClientLimits, AGibibyteStreamIsRefusedHoldingLittleMoreThanTheCap) {
    if (!test::kResidentSizeTellsOurUse) GTEST_SKIP() << "under a sanitizer the resident size is not what the code holds";
    constexpr std::uint64_t cap = 16'777'216;
    // Libraries set themselves up on first use; that is not the body's memory.
    ASSERT_TRUE(client().fetch(Request{"GET", plain->base() + "/chunked/1048576", {}, {}}, cap).has_value());
    // Without the reset, VmHWM would still hold the peak of earlier tests, such as the bodies of
    // up to 16 MiB read in the caps test.
    test::reset_peak_resident();
    const std::uint64_t before_kib = test::status_kib("VmRSS:");
    auto fetched = client().fetch(Request{"GET", plain->base() + "/chunked/1073741824", {}, {}}, cap);
    const std::uint64_t peak_kib = test::status_kib("VmHWM:");
    ASSERT_FALSE(fetched.has_value());
    EXPECT_EQ(fetched.error().kind, Error::Kind::TooLarge);
    // Both figures are in KiB, hence the factor 1024. The growth may reach the 16 MiB cap plus 1
    // MiB, 17825792 bytes, so a buffer that doubled past the cap would fail.
    EXPECT_LT((peak_kib - before_kib) * 1024, cap + (1u << 20)) << "before " << before_kib << " KiB, peak " << peak_kib;
}

TEST_F(ClientLimits, ATricklingServerEndsAtTheWholeExchangeTimeOut) {
    // The seam cuts the 15 s of the client below to 1.5 s.
    ScopedTestNetwork network({.timeout_cap = 1500ms});
    ClientOptions options;
    options.total_timeout = 15s;
    const Client c = client(options);
    // The client is made while the seam is in force and already reports the shorter limit, so
    // network has to be declared before it.
    EXPECT_EQ(c.options().total_timeout, 1500ms);
    const auto started = Clock::now();
    auto fetched = c.fetch(Request{"GET", plain->base() + "/trickle/100?every=1", {}, {}}, 1000);
    const auto took = Clock::now() - started;
    ASSERT_FALSE(fetched.has_value());
    EXPECT_EQ(fetched.error().kind, Error::Kind::Timeout);
    EXPECT_NE(fetched.error().display().find("timed out"), std::string::npos);
    // Each byte restarts the wait; only the whole-exchange limit ends it.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 6s);
}

TEST_F(ClientLimits, ReusedHandlesCarryNothingOverAndServeSeveralThreads) {
    const Client c = client();
    // The last member, 7, is the start of the range and goes out as "Range: bytes=7-".
    Request ranged{"GET", plain->base() + "/headers", {{"X-Once", "1"}}, 7};
    auto first = c.fetch(ranged, 4096);
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->body.find("Range: bytes=7-"), std::string::npos);
    // The same client sends again, now without headers or range. The server echoes what it got, so
    // anything left over from the first request would show up in this body.
    auto second = c.fetch(Request{"GET", plain->base() + "/headers", {}, {}}, 4096);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->body.find("Range"), std::string::npos) << second->body;
    EXPECT_EQ(second->body.find("X-Once"), std::string::npos) << second->body;

    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&c, &good, t, this] {
            for (int i = 0; i < 40; ++i) {
                // Thread and round make each mark unique, so an answer that reached the wrong
                // thread would not hold the expected one.
                const std::string mark = std::to_string(t) + "-" + std::to_string(i);
                auto got = c.fetch(Request{"GET", plain->base() + "/headers", {{"X-Mark", mark}}, {}}, 4096);
                // The line end is part of the search; without it the mark "1-1" would also be
                // found in "1-10".
                if (got && got->status == 200 && got->body.find("X-Mark: " + mark + "\n") != std::string::npos) ++good;
            }
        });
    for (auto& thread : threads) thread.join();
    // Four threads with 40 requests each. The threads only count successes, and the one check is
    // made here after all of them have been joined.
    EXPECT_EQ(good.load(), 160);
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid afterwards.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed instead of being set to an empty text. Objects
    // for the same name can be nested, since they are destroyed in reverse order and each puts
    // back what it found.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(ClientLimits, TheSystemProxyGetsAbsoluteFormRequests) {
    // The plain test server plays the proxy. It answers with the request line it received, which
    // shows the form the client used.
    ScopedEnv proxy("http_proxy", plain->base());
    ScopedEnv no_proxy("no_proxy", "");
    auto fetched = client().fetch(Request{"GET", "http://radio.example.com/requestline?x=1", {}, {}}, 4096);
    ASSERT_TRUE(fetched.has_value()) << fetched.error().display();
    EXPECT_EQ(fetched->body, "GET http://radio.example.com/requestline?x=1 HTTP/1.1");

    // Behind a proxy the proxy is what the client connects to, so a loopback proxy
    // does not trip the public-only guard; the address texts are still judged.
    ClientOptions guarded;
    guarded.public_only = true;
    auto through = client(guarded).fetch(Request{"GET", "http://radio.example.com/requestline", {}, {}}, 4096);
    ASSERT_TRUE(through.has_value()) << through.error().display();
    // The address is written in the URL itself, so it can be refused without a connection, proxy
    // or not.
    auto inward = client(guarded).send(Request{"GET", "http://10.0.0.1/requestline", {}, {}});
    ASSERT_FALSE(inward.has_value());
    EXPECT_EQ(inward.error().kind, Error::Kind::PrivateAddress);

    // Hosts listed in no_proxy are reached directly.
    ScopedEnv direct("no_proxy", "127.0.0.1");
    auto fetched_direct = client().fetch(Request{"GET", plain->base() + "/requestline", {}, {}}, 4096);
    ASSERT_TRUE(fetched_direct.has_value()) << fetched_direct.error().display();
    // http_proxy is still set, so the short form with only the path shows that no_proxy made the
    // client go direct.
    EXPECT_EQ(fetched_direct->body, "GET /requestline HTTP/1.1");
}

}  // namespace
}  // namespace larkspin::http
