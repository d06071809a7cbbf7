// The MusicBrainz, Cover Art Archive and release-radar clients against a real
// loopback server, with the throttle on a fake clock: every pause is recorded
// and moves the clock instead of waiting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/metadata/cover_art_archive.hpp"
#include "core/metadata/musicbrainz_client.hpp"
#include "core/metadata/musicbrainz_release_client.hpp"
#include "core/musicbrainz/throttle.hpp"
#include "support/log_capture.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::metadata {
namespace {

using std::chrono::milliseconds;
using Pauses = std::vector<milliseconds>;

// A well-formed identifier of 36 characters in dashed groups of 8, 4, 4, 4 and 12; the malformed
// ones tested further down are variations of it.
constexpr std::string_view kReleaseId = "0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11";
// The archive test also passes this as a release identifier, to get an answer of 404 under a
// second valid path.
constexpr std::string_view kArtistId = "b625448e-bf4a-41c3-a421-72ad46cdb831";
// The contact address is a setting; the tests name their own.
constexpr std::string_view kContact = "https://larkspin.example/contact";
// The text in parentheses has to stay equal to kContact, which the fixture puts into both client
// configurations.
constexpr std::string_view kUserAgent = "Larkspin/2.4.0 ( https://larkspin.example/contact )";

// A request's header as the peer logged it; empty when it was not sent.
std::string header(const wire::Value& request, const char* name) {
    // An absent header and one sent empty both come back as "", so this helper suits checks for a
    // non-empty value.
    const auto* value = request["headers"][name].if_string();
    return value ? *value : std::string();
}

// Members are built in declaration order and rely on it: the peer needs dir, the sleep callback
// uses clock and pauses, and root comes from the peer. Destruction runs the other way round, so
// the callback goes before what it refers to.
class MusicbrainzClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    // Time stands still unless a pause moves it, which lets the tests compare pauses exactly, to
    // the millisecond.
    clock::ScopedTestClock clock{10'000'000};
    Pauses pauses;
    // Advancing the clock by the recorded pause makes the wait count as elapsed time when the
    // throttle works out the next one.
    clock::ScopedTestSleep sleep{[this](milliseconds d) {
        pauses.push_back(d);
        clock.advance(d.count());
    }};
    // Both client builders below copy this pointer, so MusicBrainz and archive requests queue for
    // the same slots.
    std::shared_ptr<larkspin::musicbrainz::MusicbrainzThrottle> throttle = fresh_throttle();
    // The clients read this through a callback, so changing it also affects clients that are
    // already built.
    bool offline = false;
    // The services' root; a case of a table gets its own, so the peer's answer
    // counts start afresh.
    std::string root = peer.base();

    static std::shared_ptr<larkspin::musicbrainz::MusicbrainzThrottle> fresh_throttle() {
        return std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(larkspin::musicbrainz::kMinRequestSpacing);
    }

    // Takes root and throttle as they are at the call: a client built before restart() keeps the
    // earlier ones. The offline callback captures the fixture, so the client must not be used
    // after it is gone.
    musicbrainz::MusicbrainzClient musicbrainz() {
        musicbrainz::MusicbrainzConfig config;
        config.service_root = root;
        config.contact = kContact;
        config.throttle = throttle;
        config.is_offline = [this] { return offline; };
        return musicbrainz::MusicbrainzClient(std::move(config));
    }

    // With an empty policy the archive's own redirect rule applies; the redirect test passes one
    // that follows everything.
    coverartarchive::CoverArtArchiveClient archive(http::RedirectPolicy policy = {}) {
        coverartarchive::CoverArtArchiveConfig config;
        config.archive_root = root;
        config.contact = kContact;
        config.throttle = throttle;
        config.redirect_policy = std::move(policy);
        config.is_offline = [this] { return offline; };
        return coverartarchive::CoverArtArchiveClient(std::move(config));
    }

    // Forgets the pauses, throttle and answer counts of earlier steps; the
    // paths below the new root start with "/" + name.
    void restart(const std::string& name) {
        // The peer's request log and the clock are not reset, so callers compare request counts
        // with a value taken beforehand. Clients have to be built after this call to pick up the
        // new root and throttle.
        pauses.clear();
        throttle = fresh_throttle();
        root = peer.base() + "/" + name;
    }
};

TEST_F(MusicbrainzClientTest, SendsGoldenRequestsOneSpacingApartInOrder) {
    // Plans are keyed by path without the query. The two release searches therefore share one
    // list: the empty answer goes to the phrase search and the hits to the word search.
    peer.plan(R"({"/ws/2/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11": [{"fixture": "musicbrainz_release.json"}],
                  "/ws/2/artist/b625448e-bf4a-41c3-a421-72ad46cdb831": [{"fixture": "musicbrainz_artist.json"}],
                  "/ws/2/artist": [{"fixture": "musicbrainz_artist_search.json"}],
                  "/ws/2/release": [{"json": {"releases": []}}, {"fixture": "musicbrainz_release_search.json"}]})");
    const auto client = musicbrainz();

    const auto release = client.lookup_release(kReleaseId);
    ASSERT_TRUE(release) << release.error().display();
    // Two levels are checked: the outer result tells whether the call failed, the inner optional
    // whether the release exists.
    ASSERT_TRUE(*release);
    EXPECT_EQ((*release)->title, "Blue Train");
    EXPECT_EQ((*release)->media.at(0).tracks.at(0).recording->relations.at(0).attributes.at(0), "tenor saxophone");

    const auto artist = client.lookup_artist(kArtistId);
    ASSERT_TRUE(artist && *artist) << (artist ? "none" : artist.error().display());
    EXPECT_EQ((*artist)->life_span->begin, "1926-09-23");

    // The surrounding spaces must not reach the query; the expected request line below has just
    // John+Coltrane between the quotes.
    const auto artists = client.search_artists("  John Coltrane ", 5);
    ASSERT_TRUE(artists) << artists.error().display();
    EXPECT_EQ(artists->at(0).disambiguation, "jazz saxophonist");

    // The phrase search finds nothing, so the word form follows.
    const auto releases = client.search_releases("Blue Train", "John Coltrane", 10);
    ASSERT_TRUE(releases) << releases.error().display();
    ASSERT_EQ(releases->size(), 2u);
    EXPECT_EQ(releases->at(1).track_count, 7);

    // The exact encoding is pinned: %2B between the inc values, + for a space, %22 around a phrase
    // and %28 and %29 around the word form. The search for releases accounts for the last two
    // lines.
    EXPECT_EQ(peer.request_lines(),
              (std::vector<std::string>{
                  "GET /ws/2/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11?inc=recordings%2Bartist-credits%2Brelease-"
                  "groups%2Bgenres%2Blabels%2Brecording-level-rels%2Bartist-rels%2Bwork-rels%2Bwork-level-rels&fmt=json",
                  "GET /ws/2/artist/b625448e-bf4a-41c3-a421-72ad46cdb831?inc=genres&fmt=json",
                  "GET /ws/2/artist?query=artist%3A%22John+Coltrane%22&limit=5&fmt=json",
                  "GET /ws/2/release?query=release%3A%22Blue+Train%22+AND+artist%3A%22John+Coltrane%22&limit=10&fmt=json",
                  "GET /ws/2/release?query=release%3A%28Blue+Train%29+AND+artist%3A%28John+Coltrane%29&limit=10&fmt=json",
              }));
    for (const auto& request : peer.requests()) {
        EXPECT_EQ(header(request, "user-agent"), kUserAgent);
        EXPECT_EQ(header(request, "accept"), "application/json");
    }
    // The first request went at once, each later one 1.1 s after the one before.
    EXPECT_EQ(pauses, Pauses(4, milliseconds(1100)));
    // Five requests mean four gaps, so the clock has moved by 4 * 1100 = 4400 ms and by nothing
    // else.
    EXPECT_EQ(clock.now(), 10'000'000 + 4 * 1100);
}

TEST_F(MusicbrainzClientTest, SendsNothingForWhatCannotBeAnIdentifierOrAQuery) {
    // Both searches have usable answers planned, so a blank query that was sent anyway would come
    // back with hits instead of an empty list.
    peer.plan(R"({"/ws/2/release": [{"fixture": "musicbrainz_release_search.json"}],
                  "/ws/2/artist": [{"fixture": "musicbrainz_artist_search.json"}]})");
    const auto client = musicbrainz();
    // The undashed identifier and the one ending in g are 36 characters long too, so a check of
    // the length alone would let them through.
    for (const std::string_view id : {"0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a1", "0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a111",
                                      "{0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a1}", "0e1f6a4b2bd14b689fb36a4e3f4c2a11aaaa",
                                      "0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a1g", ""}) {
        // A malformed identifier reads as "not found", not as an error, so callers handle it like
        // a 404.
        EXPECT_EQ(client.lookup_release(id).value(), std::nullopt) << id;
        EXPECT_EQ(client.lookup_artist(id).value(), std::nullopt) << id;
        EXPECT_EQ(archive().fetch_front(id, false).value(), std::nullopt) << id;
    }
    // A blank title ends the search even though an artist is given.
    EXPECT_TRUE(client.search_releases("  ", "John Coltrane", 10)->empty());
    EXPECT_TRUE(client.search_artists(" \t ", 5)->empty());
    EXPECT_TRUE(musicbrainz::fetch_release_candidates(client, "", 5)->empty());
    EXPECT_EQ(peer.request_count(), 0u);
    // An empty next slot shows that the refused calls left the throttle untouched, so they do not
    // delay the next real request.
    EXPECT_FALSE(throttle->next_slot()) << "no throttle turn was taken";

    // Limits are held to what the service allows.
    ASSERT_TRUE(musicbrainz::fetch_release_candidates(client, "release:x", 0));
    ASSERT_TRUE(client.search_artists("x", 40));
    const auto lines = peer.request_lines();
    // The candidate query gets hits at its first request, so two calls give exactly two lines.
    ASSERT_EQ(lines.size(), 2u);
    // The limit of 0 was raised to 1. The closing & matters, since without it limit=10 would match
    // as well.
    EXPECT_NE(lines[0].find("&limit=1&"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("&limit=25&"), std::string::npos) << lines[1];

    // Offline: refused before any network step.
    offline = true;
    // This client was built while offline was still false, so the refusal shows that the setting
    // is read at the time of the call.
    const auto refused = client.lookup_release(kReleaseId);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProviderError::Kind::Offline);
    EXPECT_EQ(archive().fetch_front(kReleaseId, false).error().kind, ProviderError::Kind::Offline);
    EXPECT_EQ(peer.request_count(), 2u);
}

TEST_F(MusicbrainzClientTest, FailuresGiveTheirKindAndText) {
    // The same answers are planned for the lookup and the search path, and lookup selects which of
    // them is asked. The request count tells a retry or a second search form from a single
    // attempt.
    struct Case {
        const char* what;
        std::string answers;  // the plan of the path
        bool lookup;          // a release lookup, else a release search
        std::optional<ProviderError::Kind> kind;  // none: success
        std::string text;     // the display text, or its start
        std::size_t requests;
        bool found = false;   // on success: a release or hits
    };
    // A 500 fails after one request, while a 503 is tried again. The caps are 2 MiB (2097152) for
    // a search and 8 MiB (8388608) for a lookup. The chunked answer announces no length in
    // advance, so its excess can only be noticed while reading.
    const Case cases[] = {
        {"404 lookup", R"([{"status": 404}])", true, std::nullopt, "", 1},
        // The phrase search found nothing, so the word form is asked too.
        {"404 search", R"([{"status": 404}])", false, std::nullopt, "", 2},
        {"500 at once", R"([{"status": 500}])", false, ProviderError::Kind::Status, "the provider answered HTTP 500", 1},
        {"redirect elsewhere", R"([{"status": 302, "headers": [["Location", "http://localhost:1/x"]]}])", false,
         ProviderError::Kind::Status, "the provider answered HTTP 302", 1},
        {"not JSON", R"([{"body": "{\"releases\": ["}])", false, ProviderError::Kind::Decode,
         "the answer is not the expected JSON: ", 1},
        {"text after the value", R"([{"body": "{\"releases\": []} x"}])", false, ProviderError::Kind::Decode,
         "the answer is not the expected JSON: trailing characters", 1},
        {"wrong shape", R"([{"json": {"releases": null}}])", false, ProviderError::Kind::Decode,
         "the answer is not the expected JSON: invalid type: null", 1},
        // A search answer of exactly the cap is read (and is no search); one byte more is not.
        {"search at its cap", R"([{"size": 2097152}])", false, ProviderError::Kind::Decode,
         "the answer is not the expected JSON: ", 1},
        {"search over its cap", R"([{"size": 2097153, "chunked": true}])", false, ProviderError::Kind::TooLarge,
         "the answer exceeds 2097152 bytes", 1},
        {"lookup over its cap", R"([{"size": 8388609}])", true, ProviderError::Kind::TooLarge,
         "the answer exceeds 8388608 bytes", 1},
        {"503 then found", R"([{"status": 503}, {"fixture": "musicbrainz_release_search.json"}])", false,
         std::nullopt, "", 2, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "failure" + std::to_string(++n);
        restart(name);
        // The peer's log keeps the requests of earlier cases, so the difference from this value is
        // what belongs to the current one.
        const auto before = peer.request_count();
        peer.plan(R"({"/)" + name + R"(/ws/2/release": )" + c.answers + R"(, "/)" + name +
                  R"(/ws/2/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11": )" + c.answers + "}");
        const auto client = musicbrainz();
        // Lookup and search return different types; copying the error out lets both share the
        // checks below.
        std::optional<ProviderError> error;
        if (c.lookup) {
            auto got = client.lookup_release(kReleaseId);
            if (!got) error = got.error();
            else if (!c.kind) { EXPECT_EQ(got->has_value(), c.found) << c.what; }
        } else {
            // No artist is given here, and the 404 case still expects two requests: the fallback
            // from phrase to words does not depend on having an artist.
            auto got = client.search_releases("Blue Train", std::nullopt, 10);
            if (!got) error = got.error();
            else if (!c.kind) { EXPECT_EQ(!got->empty(), c.found) << c.what; }
        }
        EXPECT_EQ(peer.request_count() - before, c.requests) << c.what;
        // Success cases have to leave the loop body here, because the checks after it dereference
        // c.kind.
        if (!c.kind) {
            EXPECT_FALSE(error) << c.what << ": " << error->display();
            continue;
        }
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->kind, *c.kind) << c.what;
        // Only the beginning is compared, because a decode error may go on with the parser's own
        // detail.
        EXPECT_EQ(error->display().substr(0, c.text.size()), c.text) << c.what << ": " << error->display();
    }
}

TEST_F(MusicbrainzClientTest, TransportFailuresAreNotRetriedAndCarryNoAddress) {
    // The offline callback stays unset, and the call still goes on to the network, as the Http
    // error kind below shows.
    musicbrainz::MusicbrainzConfig config;
    config.service_root = "http://127.0.0.1:1";
    config.throttle = throttle;
    // The artist name goes into the query string, so an error text that quoted the address would
    // contain it.
    const auto got = musicbrainz::MusicbrainzClient(std::move(config)).search_releases("Blue Train", "Secret Name", 10);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ProviderError::Kind::Http);
    const std::string text = got.error().display();
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(text.rfind("request failed: ", 0), 0u) << text;
    EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("query="), std::string::npos) << text;
    // A retry would have had to wait, and the first request on a fresh throttle goes at once, so
    // an empty list means a single attempt.
    EXPECT_TRUE(pauses.empty());
}

TEST_F(MusicbrainzClientTest, SlowDownAnswersBackEveryoneOffAndAreTriedFourTimes) {
    // The expected pauses cover the whole call, so their number is also the number of retries.
    struct Case {
        const char* what;
        std::string answers;
        Pauses expected_pauses;
        std::optional<int> failed_status;  // none: the last attempt succeeds
    };
    const std::string found = R"({"fixture": "musicbrainz_release_search.json"})";
    // Builds one planned 503 answer whose header value is passed on as written, spaces and signs
    // included.
    auto retry_after = [](std::string_view value) {
        return R"({"status": 503, "headers": [["Retry-After", ")" + std::string(value) + R"("]]})";
    };
    // The back-off runs 2000, 4000, 8000 ms after the first three attempts; the fourth failure
    // ends the call without a wait. Retry-After is in seconds and capped: 120 gives 60000 ms, not
    // 120000. A value of 1 would mean 1000 ms, so the spacing lifts it to 1100. The single answer
    // of the first case serves all four attempts.
    const Case cases[] = {
        {"four 503", R"([{"status": 503}])", {milliseconds(2000), milliseconds(4000), milliseconds(8000)}, 503},
        {"429 502 504", R"([{"status": 429}, {"status": 502}, {"status": 504}, )" + found + "]",
         {milliseconds(2000), milliseconds(4000), milliseconds(8000)}, std::nullopt},
        {"Retry-After 120", "[" + retry_after("120") + ", " + found + "]", {milliseconds(60'000)}, std::nullopt},
        {"Retry-After with spaces", "[" + retry_after(" 7 ") + ", " + found + "]", {milliseconds(7'000)}, std::nullopt},
        {"Retry-After with a plus", "[" + retry_after("+5") + ", " + found + "]", {milliseconds(5'000)}, std::nullopt},
        // Unusable values fall back to the back-off, which doubles all the same;
        // a wait shorter than the spacing still keeps the spacing.
        {"Retry-After negative", "[" + retry_after("-5") + ", " + retry_after("1") + ", " + found + "]",
         {milliseconds(2'000), milliseconds(1'100)}, std::nullopt},
        {"Retry-After as a date", "[" + retry_after("Wed, 21 Oct 2015 07:28:00 GMT") + ", " + found + "]",
         {milliseconds(2'000)}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "slow" + std::to_string(++n);
        restart(name);
        // The log capture is shared by all cases, so the lines of this one are counted as a
        // difference.
        const auto logged_before = test::LogCapture::instance().count("musicbrainz asked to slow down");
        peer.plan(R"({"/)" + name + R"(/ws/2/release": )" + c.answers + "}");
        // The client is created after restart(), so it waits on this case's own throttle and not
        // on one still backed off by the case before.
        const auto got = musicbrainz::fetch_release_candidates(musicbrainz(), "release:x", 10);
        // The back-off already contains the spacing: the first wait is 2000 ms, not 2000 + 1100.
        EXPECT_EQ(pauses, c.expected_pauses) << c.what;
        // One line is logged per wait, so a last attempt that fails adds none: four 503 answers
        // give three lines.
        EXPECT_EQ(test::LogCapture::instance().count("musicbrainz asked to slow down") - logged_before,
                  c.expected_pauses.size())
            << c.what;
        if (c.failed_status) {
            ASSERT_FALSE(got) << c.what;
            EXPECT_EQ(got.error().kind, ProviderError::Kind::Status);
            EXPECT_EQ(got.error().display(), "the provider answered HTTP " + std::to_string(*c.failed_status));
        } else {
            ASSERT_TRUE(got) << c.what << ": " << got.error().display();
            EXPECT_EQ(got->size(), 2u);
        }
    }
    const std::string log = test::LogCapture::instance().text();
    // The last entry is the Retry-After of 120 after the cap, which shows that the log reports the
    // wait actually taken.
    for (const auto* line : {"status=503 attempt=1 wait_ms=2000", "status=503 attempt=2 wait_ms=4000",
                             "status=503 attempt=3 wait_ms=8000", "status=503 attempt=1 wait_ms=60000"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(MusicbrainzClientTest, ArchiveFetchesTheFrontImageOfAReleaseOrItsGroup) {
    peer.plan(R"({"/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"body": "\u00ff\u00d8 release"}],
                  "/release-group/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"body": "group"}],
                  "/release/b625448e-bf4a-41c3-a421-72ad46cdb831/front-500": [{"status": 404}]})");
    const auto client = archive();
    const auto release = client.fetch_front(kReleaseId, false);
    ASSERT_TRUE(release && *release) << (release ? "none" : release.error().display());
    EXPECT_EQ(**release, "\xc3\xbf\xc3\x98 release");
    // The second argument switches from the release path to the release-group path; the identifier
    // stays the same.
    EXPECT_EQ(client.fetch_front(kReleaseId, true).value(), "group");
    // A 404 means there is no cover, which is an empty result and not an error.
    EXPECT_EQ(client.fetch_front(kArtistId, false).value(), std::nullopt);
    EXPECT_EQ(peer.request_lines(), (std::vector<std::string>{
                                        "GET /release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500",
                                        "GET /release-group/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500",
                                        "GET /release/b625448e-bf4a-41c3-a421-72ad46cdb831/front-500",
                                    }));
    EXPECT_EQ(header(peer.requests().front(), "user-agent"), kUserAgent);
    // Archive requests keep the MusicBrainz spacing too.
    EXPECT_EQ(pauses, Pauses(2, milliseconds(1100)));
}

// This works because both builders hand over the same throttle: what the archive client learns
// from a rate limit also holds back the MusicBrainz client.
TEST_F(MusicbrainzClientTest, ArchiveRateLimitsDelayTheNextMusicbrainzLookup) {
    struct Case {
        int status;
        milliseconds next_lookup_pause;
    };
    // A 503 or 429 keeps the next request back for 5000 ms. A 502 does not count as a rate limit
    // here, so just the usual 1100 ms spacing remains.
    for (const Case c : {Case{503, milliseconds(5'000)}, Case{429, milliseconds(5'000)}, Case{502, milliseconds(1'100)}}) {
        const std::string name = "limited" + std::to_string(c.status);
        restart(name);
        peer.plan(R"({"/)" + name + R"(/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"status": )" +
                  std::to_string(c.status) + R"(}], "/)" + name +
                  R"(/ws/2/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11": [{"fixture": "musicbrainz_release.json"}]})");
        const auto before = peer.request_count();
        const auto cover = archive().fetch_front(kReleaseId, false);
        ASSERT_FALSE(cover);
        EXPECT_EQ(cover.error().kind, ProviderError::Kind::Status);
        EXPECT_EQ(cover.error().status, c.status);
        // No retry in the archive client itself.
        EXPECT_EQ(peer.request_count() - before, 1u);
        ASSERT_TRUE(musicbrainz().lookup_release(kReleaseId)) << c.status;
        // The archive request is the first on a fresh throttle and does not wait, so the single
        // recorded pause is the one before the lookup.
        EXPECT_EQ(pauses, Pauses{c.next_lookup_pause}) << c.status;
    }
}

TEST_F(MusicbrainzClientTest, ArchiveFollowsOnlyWhatItsRedirectRuleAllowsAndAtMostFiveHops) {
    std::string plan = "{";
    // Pages hop1 to hop5 each redirect to the next number and hop6 holds the image. The release
    // path enters at hop2 and needs five redirects; the group path enters at hop1 and needs six.
    for (int i = 1; i < 6; ++i)
        plan += "\"/release/hop" + std::to_string(i) + "\": [{\"status\": 307, \"headers\": [[\"Location\", \"/release/hop" +
                std::to_string(i + 1) + "\"]]}],";
    plan += R"("/release/hop6": [{"body": "image"}],
               "/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"status": 307, "headers": [["Location", "/release/hop2"]]}],
               "/release-group/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"status": 307, "headers": [["Location", "/release/hop1"]]}]})";
    peer.plan(plan);

    // The archive rule follows only https hops to its two domains: a hop on the
    // test server is handed back.
    const auto unfollowed = archive().fetch_front(kReleaseId, false);
    ASSERT_FALSE(unfollowed);
    EXPECT_EQ(unfollowed.error().display(), "the provider answered HTTP 307");
    // One request shows that the redirect was handed back as the answer and its target was not
    // asked for.
    EXPECT_EQ(peer.request_count(), 1u);

    // Whatever a rule allows, five hops are the most.
    const auto rule = [](const http::RedirectAttempt&) { return http::RedirectVerdict::Follow; };
    // Five redirects (front-500 -> hop2 -> ... -> hop6) land.
    const auto five = archive(rule).fetch_front(kReleaseId, false);
    ASSERT_TRUE(five) << five.error().display();
    EXPECT_EQ(five->value(), "image");
    // A sixth fails the request.
    const auto six = archive(rule).fetch_front(kReleaseId, true);
    ASSERT_FALSE(six);
    // Running out of hops is an Http error, whereas a hop the rule declines comes back as a Status
    // error with the redirect's own code.
    EXPECT_EQ(six.error().kind, ProviderError::Kind::Http);
    EXPECT_NE(six.error().display().find("too many redirects"), std::string::npos) << six.error().display();

    // The archive rule hands back an image-store hop over plain http, hosts that
    // only end with the archive's name and another scheme (none is connected to).
    int n = 0;
    // A status of 302 for each target shows that the hop was declined; trying to connect would
    // have ended in a different error.
    for (const std::string target : {"http://ia800.us.archive.org/x.jpg", "https://xcoverartarchive.org/x.jpg",
                                     "https://coverartarchive.org.example.net/x.jpg", "ftp://coverartarchive.org/x.jpg"}) {
        const std::string name = "elsewhere" + std::to_string(++n);
        restart(name);
        peer.plan(R"({"/)" + name + R"(/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"status": 302,
                      "headers": [["Location", ")" + target + R"("]]}]})");
        const auto handed_back = archive().fetch_front(kReleaseId, false);
        ASSERT_FALSE(handed_back) << target;
        EXPECT_EQ(handed_back.error().display(), "the provider answered HTTP 302") << target;
    }
}

TEST(ArchiveRedirectPolicy, FollowsHttpsOnTheArchiveAndItsImageStoreForFiveHops) {
    using V = http::RedirectVerdict;
    // This list holds the addresses visited so far, including the first request, so its size is
    // one more than the number of redirects already followed.
    const std::vector<std::string> first{"https://coverartarchive.org/release/x/front-500"};
    struct Case {
        const char* next;
        V verdict;
    };
    // Hosts compare without regard to case and match on whole labels: a name that merely ends in
    // the same letters, or has the domain in front of another one, is stopped.
    const Case cases[] = {
        {"https://coverartarchive.org/release/x/front", V::Follow},
        {"https://ia800.us.archive.org/x.jpg", V::Follow},
        {"https://IA800.US.Archive.org/x.jpg", V::Follow},
        {"http://ia800.us.archive.org/x.jpg", V::Stop},
        {"https://xcoverartarchive.org/x.jpg", V::Stop},
        {"https://archive.org.example.net/x.jpg", V::Stop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coverartarchive::redirect_policy({c.next, first}), c.verdict) << c.next;

    // Five addresses visited: a fifth redirect is still followed, a sixth is not.
    std::vector<std::string> chain(5, first.front());
    // Five visited addresses are the first request and four redirects, so the hop being judged is
    // the fifth. The bare domain is accepted here as well as its subdomains.
    EXPECT_EQ(coverartarchive::redirect_policy({"https://archive.org/x.jpg", chain}), V::Follow);
    // With six visited, five redirects have been used, and even an allowed host gets
    // TooManyRedirects.
    chain.push_back(first.front());
    EXPECT_EQ(coverartarchive::redirect_policy({"https://archive.org/x.jpg", chain}), V::TooManyRedirects);
    // The domains are settings.
    EXPECT_EQ(coverartarchive::redirect_policy({"https://img.mirror.test/x.jpg", first}, "covers.test", "mirror.test"),
              V::Follow);
}

TEST_F(MusicbrainzClientTest, ArchiveAcceptsSixteenMebibytesAndNotOneByteMore) {
    // The cap is 16 * 1024 * 1024 = 16777216 bytes. The second answer is one byte longer and
    // chunked, so no announced length can give it away before the body is read.
    peer.plan(R"({"/release/0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11/front-500": [{"size": 16777216}, {"size": 16777217, "chunked": true}]})");
    const auto exact = archive().fetch_front(kReleaseId, false);
    ASSERT_TRUE(exact && *exact) << (exact ? "none" : exact.error().display());
    EXPECT_EQ((*exact)->size(), 16'777'216u);
    // A new client still gets the second planned answer, because the peer counts answers per path
    // and not per client.
    const auto over = archive().fetch_front(kReleaseId, false);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ProviderError::Kind::TooLarge);
    // The error carries the cap, not the number of bytes received.
    EXPECT_EQ(over.error().limit, 16'777'216u);
}

TEST_F(MusicbrainzClientTest, ReleaseRadarClientTrimsItsBaseAndSendsTheFixedUserAgent) {
    // No slash, one slash and three slashes must all give the same base, so trimming cannot stop
    // after the first one.
    for (const std::string suffix : {"", "/", "///"}) {
        const auto client = musicbrainz::MusicbrainzReleaseClient::with_base_url(peer.base() + "/ws/2" + suffix);
        EXPECT_EQ(client.base_url(), peer.base() + "/ws/2") << suffix;
    }
    EXPECT_EQ(musicbrainz::MusicbrainzReleaseClient::default_endpoint().base_url(), "https://musicbrainz.org/ws/2");

    peer.plan(R"({"/ws/2/release-group": [{"json": {"release-groups": []}}]})");
    // The trailing slash is deliberate: untrimmed, it would make the path below start with a
    // double slash before release-group and miss the plan.
    const auto client = musicbrainz::MusicbrainzReleaseClient::with_base_url(peer.base() + "/ws/2/");
    http::Request request;
    request.url = client.base_url() + "/release-group";
    // The request sets nothing but its address, so the user agent checked below has to come from
    // the client.
    const auto answer = client.http().send(request);
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(answer->status(), 200);
    // This client names the product homepage in its user agent instead of the configurable contact
    // the other two clients send.
    EXPECT_EQ(header(peer.requests().back(), "user-agent"), "Larkspin/2.4.0 ( " + std::string(kProductHomepage) + " )");
}

}  // namespace
}  // namespace larkspin::metadata
