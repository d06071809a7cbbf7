// Pairing tracks, scoring albums with their tiers, the search pre-score and the
// proposals built from a release.
#include <gtest/gtest.h>

#include "core/enrichment/album_match.hpp"

namespace larkspin::enrichment {
namespace {

// The title comes first here but last in MatcherTrack, whose members are filled in order.
MatcherTrack track(const char* title, std::optional<std::int64_t> ms, std::optional<std::int64_t> number,
                   std::optional<std::int64_t> disc = std::nullopt) {
    return {ms, number, disc, title};
}

TEST(AlbumMatch, PairScores) {
    struct Case {
        MatcherTrack local;
        MatcherTrack release;
        double score;  // 0: no pair
        bool weak;
    };
    // The rows show the weights: 0.25 for the duration, falling to 0.125 at five seconds apart and
    // to 0 at ten, and 0.15 for the position, which is lost when the disc differs. That leaves 0.6
    // for an equal title. A missing value earns half its weight, so no track number gives 1 -
    // 0.075 = 0.925.
    const Case cases[] = {
        {track("Song", 200'000, 1), track("Song", 200'000, 1), 1.0, false},
        {track("Song", 200'000, 1), track("Song", 210'000, 1), 0.75, true},   // ten seconds apart
        {track("Song", 200'000, 1), track("Song", 205'000, 1), 0.875, false},
        {track("Song", std::nullopt, 1), track("Song", 1, 1), 0.875, false},  // no duration: half
        {track("Song", 1, std::nullopt), track("Song", 1, 2), 0.925, false},  // no number: half
        {track("Song", 1, 1, 1), track("Song", 1, 1, 2), 0.85, false},        // another disc
        {track("Song", 1, 1), track("Other", 1, 2), 0, false},
    };
    for (const auto& c : cases) {
        const auto pairs = album_match::score_track_pairs({c.local}, {c.release});
        if (c.score == 0) {
            EXPECT_TRUE(pairs.empty()) << c.release.title;
            continue;
        }
        ASSERT_EQ(pairs.size(), 1u) << c.release.title;
        EXPECT_NEAR(pairs[0].score, c.score, 1e-9) << c.release.title << " " << *c.release.duration_ms;
        EXPECT_EQ(pairs[0].weak, c.weak);
    }
}

TEST(AlbumMatch, GreedyPairingPrefersTheHigherScoreThenTheLowerIndex) {
    // The first local track is 100 seconds off, so it scores 0.75 and could pair by itself, but
    // the second scores 1.0 and takes the only release track. A release track is used once, so the
    // first stays unpaired.
    const auto pairs = album_match::score_track_pairs({track("Song", 100'000, 1), track("Song", 200'000, 1)},
                                                      {track("Song", 200'000, 1)});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].local_index, 1u);
    const auto tie = album_match::score_track_pairs({track("Song", 1, 1), track("Song", 1, 1)}, {track("Song", 1, 1)});
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0].local_index, 0u);
}

MatcherAlbum side(const char* title, std::optional<std::string> artist, std::vector<MatcherTrack> tracks,
                  std::vector<std::string> artists = {}) {
    return {title, std::move(artists), std::move(tracks), std::move(artist)};
}

TEST(AlbumMatch, TiersAndArtistSimilarity) {
    const std::vector<MatcherTrack> two = {track("A", 1000, 1), track("B", 2000, 2)};
    auto longer = two;
    longer.push_back(track("C", 3000, 3));
    // More release tracks than the album's do not keep it from being confident.
    auto m = album_match::match_album(side("Album", "Foo", two), side("Album", "Foo", longer));
    EXPECT_EQ(m.tier, MatchTier::Confident);
    EXPECT_DOUBLE_EQ(m.score, 1.0);
    EXPECT_EQ(m.release_count, 3u);
    m = album_match::match_album(side("Album", "Foo", two), side("Else", "Nobody", {track("Z", 99'000, 9)}));
    EXPECT_EQ(m.tier, MatchTier::NoMatch);
    // The track score is measured against the local album: one of its two tracks pairs, giving
    // 0.5, while the surplus release track above cost nothing.
    m = album_match::match_album(side("Album", "Foo", two), side("Album", "Foo", {track("A", 1000, 1)}));
    EXPECT_EQ(m.tier, MatchTier::Review);  // 0.5 * 0.5 + 0.2 + 0.3 = 0.75
    EXPECT_DOUBLE_EQ(m.track_score, 0.5);

    const auto local = album_match::to_match_album({1, "A", "Foo; Bar, Baz", {}});
    EXPECT_EQ(local.artists, (std::vector<std::string>{"Foo", "Bar", "Baz"}));
    // One shared name out of several earns 0.95, just short of the full score. An unknown artist
    // counts as neutral at 0.5, a "feat." suffix is disregarded, and a near miss in spelling stays
    // at or below 0.85.
    EXPECT_DOUBLE_EQ(matching::artist_similarity(local, side("A", "Baz", {}, {"Baz"})), 0.95);
    EXPECT_DOUBLE_EQ(matching::artist_similarity(local, side("A", std::nullopt, {})), 0.5);
    EXPECT_DOUBLE_EQ(matching::artist_similarity(side("A", "Foo", {}), side("A", "Foo feat. Bar", {})), 1.0);
    EXPECT_LE(matching::artist_similarity(side("A", "Fooo", {}), side("A", "Foo", {})), 0.85);
}

TEST(AlbumMatch, CandidatePreScores) {
    const auto local = side("Album", "Foo", {track("A", 1, 1), track("B", 1, 2), track("C", 1, 3), track("D", 1, 4)});
    struct Case {
        std::optional<std::int64_t> count;
        double track_part;
    };
    // Against four local tracks, an equal count earns the full 0.2, a longer release 0.7 of it,
    // and a shorter one its share, 2 / 4 * 0.2 = 0.1. An unknown count and a count of zero both
    // earn half.
    const Case cases[] = {{4, 0.2}, {9, 0.2 * 0.7}, {2, 0.1}, {std::nullopt, 0.1}, {0, 0.1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(matching::score_candidate(local, "Album", "Foo", c.count), 0.45 + 0.35 + c.track_part)
            << c.count.value_or(-1);
    EXPECT_LT(0.2 * 0.7, 0.14);  // a hair below, as computed
}

mb::Release release(std::string_view json) {
    auto r = mb::Release::from_json(json);
    // A parse error is recorded without stopping, since a fatal assertion cannot be used in a
    // function that returns a value; the empty release keeps the caller from reading a failed
    // result.
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : mb::Release{};
}

TEST(AlbumMatch, StrictProposalsAreConfidentWhenEveryTrackPairs) {
    const auto r = release(R"({"id":"r","title":"Something Else","artist-credit":[{"name":"Other","artist":{"id":"o","name":"Other"}}],
      "media":[{"tracks":[{"id":"t1","position":1,"title":"One","length":1000,"recording":{"id":"rec1"}},
                          {"id":"t2","position":2,"title":"Two","length":2000,"recording":{"id":"rec2"}}]}]})");
    PendingAlbum album{1, "Album", "Foo", {{10, "One", 1000, 1, std::nullopt, "/1"}, {11, "Two", 2000, 2, std::nullopt, "/2"}}};
    auto strict = album_match::build_album_proposal(album, r, true);
    // Both tracks pair perfectly while title and artist disagree. Strict mode looks at the pairs
    // alone, so the same input that is no match below is confident here.
    EXPECT_EQ(strict.tier, MatchTier::Confident);  // whatever the poor overall score
    EXPECT_TRUE(strict.strict);
    EXPECT_EQ(album_match::build_album_proposal(album, r, false).tier, MatchTier::NoMatch);
    ASSERT_EQ(strict.recordings.size(), 2u);
    // Recordings are tied to library track ids: the second release track belongs to track 11, not
    // to index 1.
    EXPECT_EQ(strict.recordings[1].track_id, 11);
    EXPECT_EQ(strict.credited_artists.size(), 1u);
    album.tracks.push_back({12, "Unrelated", 99'000, 7, std::nullopt, "/3"});
    EXPECT_EQ(album_match::build_album_proposal(album, r, true).tier, MatchTier::Review);
    // With no tracks, "every track pairs" would hold trivially, so an empty album must not come
    // out confident.
    album.tracks.clear();
    EXPECT_EQ(album_match::build_album_proposal(album, r, true).tier, MatchTier::Review);  // never "no match"
}

}  // namespace
}  // namespace larkspin::enrichment
