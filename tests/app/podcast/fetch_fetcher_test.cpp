// Podcast fetches against real servers on 127.0.0.1 (python http.server, nginx,
// nginx over TLS), public names mapped there: the redirect limit, moved_to
// through permanent chains, the downgrade and address refusals, body limits,
// and offline mode met in the middle of a chain.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <variant>

#include "core/http/test_network.hpp"
#include "app/podcast/fetch_fetcher.hpp"
#include "support/http_peers.hpp"
#include "support/local_tls.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::podcast {
namespace {

using Kind = FetchFailure::Kind;

// Turns either kind of error into one string, so a test can compare it with a plain word.
// FetchOffline is asked for first because it is told by its type alone, while FetchFailure
// supplies its own code; std::get would throw if the variant held anything but a FetchFailure at
// that point.
std::string word(const FetchError& e) {
    if (std::holds_alternative<FetchOffline>(e)) return "offline";
    return std::get<FetchFailure>(e).code();
}

class PodcastFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters from here on: the directory comes first because the certificates and
        // all the peers are given paths in it, and the plain nginx must run before the TLS one,
        // whose redirect contains its port.
        dir = new test::TempDir();
        std::ofstream(dir->path() / "feed.xml") << "<rss><channel><title>T</title></channel></rss>";
        // Empty when no certificates could be made. In that case nginx_tls stays null, settings()
        // leaves the TLS host out, and the table test fails at its own check.
        certs = new std::optional<test::TestCertificates>(
            test::make_test_certificates(dir->path() / "tls", {"secure.example.com"}));
        python = new test::PythonHttpPeer(dir->path());
        test::NginxConfOptions plain;
        // The first six locations form three chains: p301 is permanent throughout (301, then 308),
        // t302 starts with a temporary hop, and a301 starts permanent but goes on through a
        // temporary one. The last literal is split after \xa9 because a hex escape takes in every
        // hex digit that follows, and the d of d.xml is one.
        plain.server_lines =
            "    location = /p301 { return 301 /p308; }\n"
            "    location = /p308 { return 308 /feed.xml; }\n"
            "    location = /t302 { return 302 /m301; }\n"
            "    location = /m301 { return 301 /feed.xml; }\n"
            "    location = /a301 { return 301 /b302; }\n"
            "    location = /b302 { return 302 /feed.xml; }\n"
            "    location = /private { return 301 http://192.168.1.10/feed.xml; }\n"
            "    location = /ftp { return 301 ftp://pod.example.com/feed.xml; }\n"
            "    location = /noloc { return 302; }\n"
            "    location = /rawloc { return 302 /fe\xc3\xa9" "d.xml; }\n";
        nginx = new test::NginxPeer(dir->path(), dir->path() / "nginx", plain);
        if (*certs) {
            test::NginxConfOptions tls;
            tls.tls_cert = (*certs)->cert;
            tls.tls_key = (*certs)->key;
            // Leads from https down to http on the plain peer, using a host name that settings()
            // maps, so a refusal comes from the change of scheme and not from an unknown host.
            tls.server_lines = "    location = /down { return 302 http://pod.example.com:" +
                               std::to_string(nginx->port()) + "/feed.xml; }\n";
            nginx_tls = new test::NginxPeer(dir->path(), dir->path() / "nginx-tls", tls);
        }
    }
    static void TearDownTestSuite() {
        // The peers go before the directory they were started on. Deleting nginx_tls is harmless
        // when it was never made, since it is then null.
        delete nginx_tls;
        delete nginx;
        delete python;
        delete certs;
        delete dir;
    }

    static std::string port_of(const std::string& base) { return base.substr(base.rfind(':') + 1); }

    FetcherSettings settings(bool loopback = true) const {
        FetcherSettings s;
        s.is_offline = [] { return false; };
        s.allow_loopback = loopback;
        // Each entry is host:port:address and applies to that port only, so test URLs must carry
        // the port of the peer they mean.
        s.resolve = {"pod.example.com:" + std::to_string(nginx->port()) + ":127.0.0.1",
                     "pod~cast.example.com:" + std::to_string(nginx->port()) + ":127.0.0.1",
                     "py.example.com:" + port_of(python->base()) + ":127.0.0.1"};
        // certs can be dereferenced here because nginx_tls is only made when they hold a value.
        if (nginx_tls) {
            s.resolve.push_back("secure.example.com:" + std::to_string(nginx_tls->port()) + ":127.0.0.1");
            s.ca_file = (*certs)->ca.string();
        }
        return s;
    }

    std::string nginx_url(std::string_view path) const {
        return "http://pod.example.com:" + std::to_string(nginx->port()) + std::string(path);
    }
    std::string python_url(std::string_view path) const {
        return "http://py.example.com:" + port_of(python->base()) + std::string(path);
    }

    // gtest builds a new fixture object for each test, so the peers are static to be started once
    // and shared by the whole suite.
    static inline test::TempDir* dir = nullptr;
    static inline std::optional<test::TestCertificates>* certs = nullptr;
    static inline test::PythonHttpPeer* python = nullptr;
    static inline test::NginxPeer* nginx = nullptr;
    static inline test::NginxPeer* nginx_tls = nullptr;
};

TEST_F(PodcastFetchTest, OneTableOfOutcomes) {
    // These checks must come before the table, because building its rows already calls
    // nginx_tls->port().
    ASSERT_FALSE(python->base().empty());
    ASSERT_NE(nginx->port(), 0) << nginx->failure();
    ASSERT_TRUE(certs->has_value());
    ASSERT_TRUE(nginx_tls && nginx_tls->port() != 0) << (nginx_tls ? nginx_tls->failure() : "");
    auto fetcher = PodcastFetcher::create(settings());
    ASSERT_TRUE(fetcher);
    struct Case {
        std::string url;
        std::string outcome;  // "ok" or the failure word
        std::optional<std::string> moved_to;
    };
    // moved_to follows permanent hops from the start and stops at the first temporary one: /p301
    // gives /feed.xml, /a301 stops at /b302, and /t302 gives nothing although its second hop is a
    // 301. Five redirects pass and a sixth fails; 33554432 bytes pass and one more fails. A
    // redirect without a usable Location also ends as too_many_redirects.
    const Case cases[] = {
        {python_url("/redirect/5/file/feed.xml"), "ok", std::nullopt},
        {python_url("/redirect/6/file/feed.xml"), "too_many_redirects", std::nullopt},
        {nginx_url("/p301"), "ok", nginx_url("/feed.xml")},
        {nginx_url("/a301"), "ok", nginx_url("/b302")},
        {nginx_url("/t302"), "ok", std::nullopt},
        {nginx_url("/noloc"), "too_many_redirects", std::nullopt},
        // Every 3xx but 304 with a Location is a redirect.
        {python_url("/status/300?to=/file/feed.xml"), "ok", std::nullopt},
        {python_url("/status/305?to=/file/feed.xml"), "ok", std::nullopt},
        {python_url("/status/300"), "too_many_redirects", std::nullopt},
        {nginx_url("/rawloc"), "too_many_redirects", std::nullopt},
        {nginx_url("/missing.xml"), "http_404", std::nullopt},
        {nginx_url("/private"), "address_refused", std::nullopt},
        {nginx_url("/ftp"), "address_refused", std::nullopt},
        {"https://secure.example.com:" + std::to_string(nginx_tls->port()) + "/feed.xml", "ok", std::nullopt},
        {"https://secure.example.com:" + std::to_string(nginx_tls->port()) + "/down", "address_refused",
         std::nullopt},
        {"https://user:pw@pod.example.com/feed.xml", "address_refused", std::nullopt},
        {"http://localhost/feed.xml", "address_refused", std::nullopt},
        // A host the podcast rule calls public is fetched as public, and may not
        // lead to a private address.
        {"http://pod~cast.example.com:" + std::to_string(nginx->port()) + "/feed.xml", "ok", std::nullopt},
        {"http://pod~cast.example.com:" + std::to_string(nginx->port()) + "/private", "address_refused",
         std::nullopt},
        {python_url("/bytes/33554432"), "ok", std::nullopt},
        {python_url("/bytes/33554433"), "too_large", std::nullopt},
        {python_url("/declared/40000000"), "too_large", std::nullopt},
    };
    for (const auto& c : cases) {
        auto fetched = fetcher->fetch_feed(c.url, {}, true);
        if (c.outcome == "ok") {
            ASSERT_TRUE(fetched) << c.url << ": " << word(fetched.error());
            // A successful fetch can come without a feed, as an unchanged one does, so success
            // alone does not prove that a body arrived.
            ASSERT_TRUE(fetched->feed) << c.url;
            EXPECT_EQ(fetched->moved_to, c.moved_to) << c.url;
        } else {
            ASSERT_FALSE(fetched) << c.url;
            EXPECT_EQ(word(fetched.error()), c.outcome) << c.url;
        }
    }
}

TEST_F(PodcastFetchTest, PublicNameConnectingToLoopbackIsRefused) {
    auto fetcher = PodcastFetcher::create(settings(false));
    ASSERT_TRUE(fetcher);
    auto fetched = fetcher->fetch_feed(nginx_url("/feed.xml"), {}, true);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(word(fetched.error()), "address_refused");
    // The same address is fine when the channel's own feed is not public.
    EXPECT_TRUE(fetcher->fetch_feed(nginx_url("/feed.xml"), {}, false));
}

TEST_F(PodcastFetchTest, OfflineInTheMiddleOfAChain) {
    auto s = settings();
    // Shared, so that every copy of the lambda counts on one counter and the test can reset it.
    // fetch_add returns the old value: the first question gets 0 and means online, later ones get
    // 1 or more and mean offline.
    auto asked = std::make_shared<std::atomic<int>>(0);
    s.is_offline = [asked] { return asked->fetch_add(1) >= 1; };  // on from the first redirect hop
    auto fetcher = PodcastFetcher::create(s);
    ASSERT_TRUE(fetcher);
    auto fetched = fetcher->fetch_feed(python_url("/redirect/2/file/feed.xml"), {}, true);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(word(fetched.error()), "offline");
    // The outcome must also survive the conversion to the error type that carries the "podcast: "
    // prefix.
    EXPECT_EQ(PodcastError::from_fetch(fetched.error()).to_string(), "podcast: offline");

    // Offline mode is looked at before the next hop's address, even one of another scheme.
    asked->store(0);
    // With the counter back at 0 the first request goes out and meets the ftp redirect. The table
    // expects address_refused for this same URL, so "offline" here shows which check runs first.
    auto to_ftp = fetcher->fetch_feed(nginx_url("/ftp"), {}, true);
    ASSERT_FALSE(to_ftp);
    EXPECT_EQ(word(to_ftp.error()), "offline");
}

// The feed's limit is its whole minute: a head that comes after the client's
// default wait (cut to 2 s here) still comes in.
TEST_F(PodcastFetchTest, AFeedMayTakeItsMinuteToAnswer) {
    // Declared before the fetcher so that the short default is in force both when it is created
    // and during the fetch. The answer takes 3 s, longer than that default.
    const http::ScopedTestNetwork quick_default({.default_wait = std::chrono::seconds(2)});
    auto fetcher = PodcastFetcher::create(settings());
    ASSERT_TRUE(fetcher);
    auto fetched = fetcher->fetch_feed(python_url("/late/feed.xml?for=3"), {}, true);
    ASSERT_TRUE(fetched) << word(fetched.error());
    ASSERT_TRUE(fetched->feed);
    EXPECT_NE(fetched->feed->body.find("<title>T</title>"), std::string::npos);
}

TEST_F(PodcastFetchTest, ValidatorsGiveNotModifiedAndBadOnesAreNotSent) {
    auto fetcher = PodcastFetcher::create(settings());
    ASSERT_TRUE(fetcher);
    auto first = fetcher->fetch_feed(nginx_url("/feed.xml"), {}, true);
    ASSERT_TRUE(first && first->feed);
    ASSERT_TRUE(first->feed->etag);
    // Sending back the server's own etag gives a success with an empty feed: not modified is a
    // result, not an error.
    auto again = fetcher->fetch_feed(nginx_url("/feed.xml"), {first->feed->etag, std::nullopt}, true);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->feed);
    // The line break in this etag would start a header of its own. The validator is left out
    // instead, so the request is unconditional and the whole feed comes back.
    auto broken = fetcher->fetch_feed(nginx_url("/feed.xml"), {std::string("x\r\nInjected: 1"), std::nullopt}, true);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->feed);

    // A prefix fetch cuts a longer body at its limit and succeeds, here with 1000 of 5000 bytes,
    // where fetch_feed reports too_large.
    auto prefix = fetcher->fetch_prefix(python_url("/bytes/5000"), 1000, true);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->size(), 1000U);
}

}  // namespace
}  // namespace larkspin::podcast
