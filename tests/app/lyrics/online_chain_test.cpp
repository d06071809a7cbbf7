// The online provider chain: the search term, which providers the chain asks
// (disabled ones, back-offs, the Musixmatch switch), the ten-minute back-off of
// unreachable providers only, warn-once logging, failure texts, and the cookies
// taken from the environment.
#include "app/lyrics/online_chain.hpp"

#include <gtest/gtest.h>

#include "app/commands/library/library_fixture.hpp"
#include "core/base/clock.hpp"
#include "lyrics_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

namespace online = lyrics::online;
namespace providers = lyrics::lyrics_providers;
using lyrics_search::Provider;

class OnlineChainTest : public LyricsFixture {
protected:
    void SetUp() override {
        LyricsFixture::SetUp();
        auto leased = state->profile_pool();
        ASSERT_TRUE(leased);
        profile = std::move(*leased);
        context = lyrics::LyricsTrackContext{0, "/m/a.mp3", "h-a", "Halo", "Ann; Bo", std::nullopt, 1000};
    }
    std::size_t asked(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& line : peer.request_lines()) {
            const auto target = line.substr(line.find(' ') + 1);
            if (target.substr(0, target.find('?')) == path) ++n;
        }
        return n;
    }
    tl::expected<lyrics::ChainOutcome, AppError> chain() {
        return online::fallback_chain(*services, **profile, context);
    }

    std::optional<LeasedPool> profile;
    lyrics::LyricsTrackContext context;
};

TEST(LyricsSearchTerm, TheTitleAndTheFirstArtist) {
    EXPECT_EQ(online::search_term("Halo", std::nullopt), "Halo");
    EXPECT_EQ(online::search_term("Halo", "Ann; Bo"), "Halo Ann");
    EXPECT_EQ(online::search_term("Halo", "Ann & Bo"), "Halo Ann & Bo");
    EXPECT_EQ(online::search_term("Halo", "   "), "Halo");
    EXPECT_EQ(online::search_term(" Halo ", "\u00a0Ann"), " Halo  \u00a0Ann");
}

TEST_F(OnlineChainTest, TheChainSkipsDisabledAndBackingOffProvidersAndOnlyUnreachableOnesBackOff) {
    clock::ScopedTestClock at(10'000'000);
    auto& logs = LogCapture::instance();
    const auto warned = logs.count("lyrics provider failed; its later failures this session are logged at debug");
    // Default: Genius is disabled; NetEase is down (503), Megalobiz answers garbage-free "nothing".
    peer.plan(R"({"/api/search": [{"json": []}], "/api/search/pc": [{"status": 503, "body": "down"}],
                  "/search/all": [{"body": "<html></html>"}]})");
    auto first = chain();
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::holds_alternative<lyrics::ChainNotFound>(*first));
    EXPECT_TRUE(std::get<lyrics::ChainNotFound>(*first).incomplete);
    EXPECT_EQ(asked("/api/search/multi"), 0U);
    EXPECT_TRUE(providers::is_backing_off(Provider::NetEase));
    EXPECT_EQ(logs.count("lyrics provider failed; its later failures this session are logged at debug"), warned + 1);

    // NetEase is skipped for ten minutes; the miss stays incomplete.
    auto second = chain();
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::get<lyrics::ChainNotFound>(*second).incomplete);
    EXPECT_EQ(asked("/api/search/pc"), 1U);
    at.advance(600'000);
    EXPECT_FALSE(providers::is_backing_off(Provider::NetEase));
    // Asked again; its second failure is logged at debug level only.
    const auto warnings = logs.count("its later failures this session are logged at debug");
    ASSERT_TRUE(chain());
    EXPECT_EQ(asked("/api/search/pc"), 2U);
    EXPECT_EQ(logs.count("its later failures this session are logged at debug"), warnings);

    // An answer that is not JSON starts no back-off.
    peer.plan(R"({"/api/search": [{"body": "not json"}], "/api/search/pc": [{"json": {"result": {}}}],
                  "/search/all": [{"body": "<html></html>"}]})");
    at.advance(600'000);
    ASSERT_TRUE(chain());
    EXPECT_FALSE(providers::is_backing_off(Provider::Lrclib));

    // Everything disabled but LRCLIB, which cannot be disabled.
    insert(
        "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('lyrics.disabled_providers', '[\"lrclib\",\"net_ease\",\"megalobiz\",\"genius\"]', 'json', 1)");
    const auto before_pc = asked("/api/search/pc");
    auto lrclib_only = chain();
    ASSERT_FALSE(lrclib_only);  // LRCLIB alone, and it failed
    EXPECT_EQ(lrclib_only.error().to_string().rfind("external lyrics search failed: lrclib: ", 0), 0U)
        << lrclib_only.error().to_string();
    EXPECT_EQ(asked("/api/search/pc"), before_pc);
}

// A provider that answered but whose body broke off was reached: it is asked
// again at the next lookup, while one that refuses with a status backs off.
// One client serves every lookup: it is built on the first call and handed out
// again after that.
TEST_F(OnlineChainTest, TheLyricsHttpClientIsBuiltOnceAndShared) {
    const auto first = online::lyrics_client(*services);
    ASSERT_TRUE(first) << first.error().to_string();
    const auto again = online::lyrics_client(*services);
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_EQ(first->settings, again->settings);
    // The slot the search takes its client from.
    const auto kept = services->http_client();
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->settings, first->settings);
}

// A client that cannot be built is named by the HTTP library's own text, not
// as a request that failed.
TEST(LyricsClientInit, AFailedBuildCarriesTheLibrarysText) {
    http::Error build;
    build.kind = http::Error::Kind::Build;
    build.text = "the HTTP library could not be initialised";
    EXPECT_EQ(lyrics::client_init_failure(lyrics_search::http_error(build)),
              "lyrics client init failed: the HTTP library could not be initialised");
}

TEST_F(OnlineChainTest, ABodyThatBreaksOffStartsNoBackOff) {
    clock::ScopedTestClock at(10'000'000);
    peer.plan(R"({"/api/search": [{"json": []}], "/api/search/pc": [{"body": "{\"result\"", "length": 4000}],
                  "/search/all": [{"status": 503, "body": "x"}]})");
    auto first = chain();
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::holds_alternative<lyrics::ChainNotFound>(*first));
    EXPECT_TRUE(std::get<lyrics::ChainNotFound>(*first).incomplete);
    EXPECT_FALSE(providers::is_backing_off(Provider::NetEase));
    EXPECT_TRUE(providers::is_backing_off(Provider::Megalobiz));
    ASSERT_TRUE(chain());
    EXPECT_EQ(asked("/api/search/pc"), 2U);
    EXPECT_EQ(asked("/search/all"), 1U);
}

TEST_F(OnlineChainTest, AllBackingOffIsUnavailableAndOfflineOrSwitchedOffNothingIsAsked) {
    clock::ScopedTestClock at(10'000'000);
    peer.plan(R"({"/api/search": [{"status": 503, "body": "x"}], "/api/search/pc": [{"status": 503, "body": "x"}],
                  "/search/all": [{"status": 503, "body": "x"}]})");
    auto failed = chain();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string().rfind("external lyrics search failed: megalobiz: http request failed: ", 0),
              0U)
        << failed.error().to_string();
    auto skipped = chain();
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(std::holds_alternative<lyrics::ChainUnavailable>(*skipped));
    // A failed chain caches no miss.
    auto cached = online::fallback_or_record_miss(*services, **profile, context, false);
    ASSERT_TRUE(cached);
    EXPECT_FALSE(*cached);
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");

    const auto before = peer.request_count();
    auto musixmatch = online::musixmatch_enhanced(*services, context, "fr");
    ASSERT_TRUE(musixmatch);
    EXPECT_TRUE(std::holds_alternative<lyrics::ChainUnavailable>(*musixmatch));  // switched off
    offline::set_offline(true);
    at.advance(600'000);
    auto offline_chain = chain();
    ASSERT_TRUE(offline_chain);
    EXPECT_TRUE(std::holds_alternative<lyrics::ChainUnavailable>(*offline_chain));
    EXPECT_EQ(peer.request_count(), before);
}

TEST_F(OnlineChainTest, CookiesComeFromTheEnvironmentAtEverySearch) {
    peer.plan(R"({"/api/search/pc": [{"json": {"result": {}}}]})");
    {
        ScopedEnv cookie({{"SYNCEDLYRICS_NETEASE_COOKIE", "MUSIC_U=abc"}});
        ASSERT_TRUE(online::search_providers(*services, {Provider::NetEase}, context, std::nullopt, false,
                                             lyrics_search::SyncMode::PreferSynced));
    }
    ::unsetenv("SYNCEDLYRICS_NETEASE_COOKIE");
    ASSERT_TRUE(online::search_providers(*services, {Provider::NetEase}, context, std::nullopt, false,
                                         lyrics_search::SyncMode::PreferSynced));
    std::vector<std::string> cookies;
    for (const auto& request : peer.requests()) {
        const auto* value = request["headers"]["cookie"].if_string();
        cookies.push_back(value ? "=" + *value : "none");
    }
    EXPECT_EQ(cookies, (std::vector<std::string>{"=MUSIC_U=abc", "none"}));
}

TEST(LyricsFailureText, CausesFollowTheTextOnceEach) {
    lyrics_search::SyncedLyricsError error;
    error.kind = lyrics_search::SyncedLyricsError::Kind::Http;
    http::Error cause;
    cause.kind = http::Error::Kind::Connect;
    cause.text = "error sending request";
    cause.causes = {"connection refused", "connection refused", "os error 111"};
    error.http = cause;
    // Each cause once, in chain order, after the display text.
    EXPECT_EQ(providers::failure_text(error),
              "http request failed: error sending request: connection refused: os error 111");

    cause.causes = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
    error.http = cause;
    EXPECT_EQ(providers::failure_text(error),
              "http request failed: error sending request: c1: c2: c3: c4: c5: c6: c7: c8: \u2026");
}

}  // namespace
}  // namespace larkspin::test
