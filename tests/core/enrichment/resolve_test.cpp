// Release resolution against a loopback MusicBrainz: the tagged release first,
// else a search, its pre-ranking and at most three full lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/enrichment/resolve.hpp"
#include "core/wire/value.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::enrichment {
namespace {

// Differs from the ids that hit_id builds, so the request log shows whether a lookup was for the
// tagged release or for a search hit. It has 36 characters like those, the length that lookups()
// cuts out.
constexpr std::string_view kTagged = "11111111-1111-4111-8111-111111111111";

// "1…", "2…": the ids of the search hits.
std::string hit_id(int n) { return std::to_string(n) + std::string("0000000-0000-4000-8000-000000000000"); }

// A release of `titles` (lengths 1 s apart), credited to "Foo".
std::string release_json(std::string_view id, std::string_view title, std::vector<std::string> titles) {
    // Track i gets position i + 1 and length (i + 1) * 1000, so "One" and "Two" come out at 1000
    // and 2000 ms, exactly the lengths in album(). Only the titles then decide whether a track
    // pairs.
    std::string tracks;
    for (std::size_t i = 0; i < titles.size(); ++i)
        tracks += std::string(i ? "," : "") + R"({"id":"t)" + std::to_string(i) + R"(","position":)" +
                  std::to_string(i + 1) + R"(,"title":")" + titles[i] + R"(","length":)" +
                  std::to_string((i + 1) * 1000) + R"(,"recording":{"id":"rec)" + std::to_string(i) + "\"}}";
    // Titles are pasted in unescaped, so they must not contain quotes or backslashes.
    return R"({"id":")" + std::string(id) + R"(","title":")" + std::string(title) +
           R"(","artist-credit":[{"name":"Foo","artist":{"id":"f","name":"Foo"}}],"media":[{"tracks":[)" + tracks +
           "]}]}";
}

// A search hit carries a track count but no track list. It is enough for ranking, whereas pairing
// tracks needs the full lookup.
std::string hit_json(int n, std::string_view title, int track_count) {
    return R"({"id":")" + hit_id(n) + R"(","title":")" + std::string(title) +
           R"(","track-count":)" + std::to_string(track_count) +
           R"(,"artist-credit":[{"name":"Foo","artist":{"id":"f","name":"Foo"}}]})";
}

// Connects a client to a local peer that answers from a plan and records each request line. The
// tests check the resolved release and also, through that log, which requests were made and in
// what order.
class ResolveTest : public ::testing::Test {
protected:
    // Must be declared before the peer, whose initializer uses its path; members are built in
    // declaration order.
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};

    mb::MusicbrainzClient client() {
        mb::MusicbrainzConfig config;
        config.service_root = peer.base();
        // A zero interval keeps the client from waiting between requests, so the tests run without
        // delay.
        config.throttle = std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(std::chrono::nanoseconds(0));
        config.is_offline = [] { return false; };
        return mb::MusicbrainzClient(std::move(config));
    }

    // The local side that the releases are compared with: two tracks with titles, lengths and
    // numbers, but no disc.
    PendingAlbum album() const {
        return {1, "Album", "Foo", {{10, "One", 1000, 1, std::nullopt, "/1"}, {11, "Two", 2000, 2, std::nullopt, "/2"}}};
    }

    // The release lookups sent, in order.
    std::vector<std::string> lookups() const {
        std::vector<std::string> out;
        // The prefix is 18 characters long and an id 36, so the cut keeps the id and leaves off
        // whatever follows it in the request line.
        for (const auto& line : peer.request_lines())
            if (line.starts_with("GET /ws/2/release/")) out.push_back(line.substr(18, 36));
        return out;
    }
    std::size_t searches() const {
        std::size_t n = 0;
        // A search has "?" right after "release", a lookup has "/", so the two are never confused.
        // The bool adds 0 or 1.
        for (const auto& line : peer.request_lines()) n += line.starts_with("GET /ws/2/release?");
        return n;
    }
};

TEST_F(ResolveTest, ATaggedReleaseIsTrustedWithoutASearch) {
    // "body" takes the answer as a string, so the release JSON is wrapped in a Value and dumped,
    // which quotes and escapes it. "json" in the later plans takes the object directly.
    peer.plan(R"({"/ws/2/release/)" + std::string(kTagged) + R"(": [{"body": )" +
              wire::Value(release_json(kTagged, "Whatever", {"One", "Elsewhere"})).dump() + "}]}");
    auto got = resolve::resolve_release(client(), album(), std::string(kTagged));
    // The outer result tells whether the resolution ran without an error, the inner one whether it
    // found a release; both are needed before the release is read.
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->release.id, kTagged);
    // The album title differs and only one of two tracks pairs, yet the release is still returned:
    // the tag decides which release it is, the comparison only the tier.
    EXPECT_TRUE((*got)->proposal.strict);
    EXPECT_EQ((*got)->proposal.tier, MatchTier::Review);  // one track does not pair
    EXPECT_EQ(searches(), 0u);
}

TEST_F(ResolveTest, AnUnknownTaggedReleaseFallsBackToTheSearch) {
    // The plan has no answer for the tagged id. That counts as an unknown release and leads to the
    // search, unlike the status 500 in the ranking test, which ends the resolution.
    peer.plan(R"({"/ws/2/release": [{"json": {"releases": [)" + hit_json(1, "Album", 2) + R"(]}}],
                  "/ws/2/release/)" + hit_id(1) + R"(": [{"body": )" +
              wire::Value(release_json(hit_id(1), "Album", {"One", "Two"})).dump() + "}]}");
    auto got = resolve::resolve_release(client(), album(), std::string(kTagged));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->proposal.tier, MatchTier::Confident);
    EXPECT_FALSE((*got)->proposal.strict);
    // The tagged id must be tried first, and the hit only after it.
    EXPECT_EQ(lookups(), (std::vector<std::string>{std::string(kTagged), hit_id(1)}));
}

TEST_F(ResolveTest, CandidatesAreRankedAndLookedUpAtMostThree) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> releases;  // the track titles of hits 1..n, "!" a failing lookup
        std::vector<int> looked_up;
        int chosen;  // 0: none; -1: an error
    };
    // Against the local "One" and "Two", `good` pairs both tracks and is confident, `half` pairs
    // one and needs review, `bad` pairs none.
    const std::vector<std::string> good = {"One", "Two"}, half = {"One", "Zzz"}, bad = {"Xxx", "Yyy"};
    // A confident release ends the lookups at once. Otherwise they go on to the third hit, and a
    // later review replaces an earlier one only if it is better, so four equal ones give hit 1. An
    // error wins over a review already found.
    const Case cases[] = {
        {"a confident first stops the lookups", {good, good, good}, {1}, 1},
        {"review then confident", {half, good, good}, {1, 2}, 2},
        {"equal reviews keep the better ranked", {half, half, half, half}, {1, 2, 3}, 1},
        {"all without pairs give none", {bad, bad, bad, bad}, {1, 2, 3}, 0},
        {"a failing lookup fails the resolution", {half, {"!"}, good}, {1, 2}, -1},
    };
    for (const auto& c : cases) {
        // Each case gets its own peer, so its plan and its request log hold nothing from the case
        // before.
        test::TempDir root;
        test::MetadataPeer fresh{root.path()};
        std::string hits, plan;
        for (std::size_t i = 0; i < c.releases.size(); ++i) {
            const int n = int(i) + 1;
            // All hits have the same title and track count and therefore rank equally, which
            // leaves them in the order of the search.
            hits += std::string(i ? "," : "") + hit_json(n, "Album", 2);
            const bool fails = c.releases[i] == std::vector<std::string>{"!"};
            // Each entry starts with a comma because it is appended after the search entry in the
            // plan.
            plan += R"(, "/ws/2/release/)" + hit_id(n) + R"(": [)" +
                    (fails ? std::string(R"({"status": 500})")
                           : R"({"body": )" + wire::Value(release_json(hit_id(n), "Album", c.releases[i])).dump() + "}") +
                    "]";
        }
        fresh.plan(R"({"/ws/2/release": [{"json": {"releases": [)" + hits + "]}}]" + plan + "}");
        mb::MusicbrainzConfig config;
        config.service_root = fresh.base();
        config.throttle = std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(std::chrono::nanoseconds(0));
        config.is_offline = [] { return false; };
        const auto got = resolve::resolve_release(mb::MusicbrainzClient(std::move(config)), album(), std::nullopt);
        std::vector<int> looked;
        // The first digit of a hit's id is its number, which works for up to nine hits.
        for (const auto& line : fresh.request_lines())
            if (line.starts_with("GET /ws/2/release/")) looked.push_back(line[18] - '0');
        // A 500 is not retried by the client, so one request per candidate.
        EXPECT_EQ(looked, c.looked_up) << c.what;
        // Three outcomes are kept apart: an error, a success without a release, and a success with
        // one.
        if (c.chosen < 0) {
            EXPECT_FALSE(got) << c.what;
        } else if (c.chosen == 0) {
            ASSERT_TRUE(got) << c.what;
            EXPECT_FALSE(*got) << c.what;
        } else {
            ASSERT_TRUE(got && *got) << c.what;
            EXPECT_EQ((*got)->release.id, hit_id(c.chosen)) << c.what;
        }
    }
}

TEST_F(ResolveTest, HitsBelowTheThresholdAreNeverLookedUp) {
    // Title and artist both differ from the album's, so the hit falls out on its search data
    // alone. The result is an empty success and not an error.
    peer.plan(R"({"/ws/2/release": [{"json": {"releases": [{"id": ")" + hit_id(1) +
              R"(", "title": "Completely Different", "artist-credit": [{"name": "Nobody", "artist": {"id": "n"}}]}]}}]})");
    auto got = resolve::resolve_release(client(), album(), std::nullopt);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_TRUE(lookups().empty());
}

}  // namespace
}  // namespace larkspin::enrichment
