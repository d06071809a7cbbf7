// The list rules of station playlists, the similar-artist search, the lyrics
// prefetch and the radio.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library/services/picks/list_filters.hpp"

namespace larkspin::library {
namespace {

TEST(SimilarArtistHit, TakesTheFirstHitWithTheCanonicalName) {
    struct Hit {
        std::string name;
        int id;
    };
    // Case and surplus blanks do not count, but a plural "s" or a leading "The" makes another
    // name. Hits 3 and 4 both match, and the earlier one wins, although neither is spelled exactly
    // like the name sought.
    const std::vector<Hit> hits = {{"Blue Lanterns", 1}, {"The Blue Lantern", 2}, {"Blue  Lantern ", 3}, {"BLUE LANTERN", 4}};
    const Hit* hit = similar::matching_artist_hit(hits, "blue lantern");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, 3);
    // The temporary vector lives until the end of this full expression, so a pointer into it may
    // be read here but not kept.
    EXPECT_EQ(similar::matching_artist_hit(std::vector<Hit>(hits.begin() + 3, hits.end()), "blue lantern")->id, 4);
    EXPECT_EQ(similar::matching_artist_hit(std::vector<Hit>(hits.begin(), hits.begin() + 2), "blue lantern"), nullptr);
}

TEST(LyricsPrefetchGenres, LeaveOutATrackWhenAnyOfItsGenresIsExcluded) {
    struct Candidate {
        int id;
        std::optional<std::string> genres;
    };
    const auto same = [](std::string_view genre, std::string_view excluded) { return genre == excluded; };
    // The genres of a track share one string, parted by the byte 0x1F. The literals are split
    // after it because a hex escape takes in every hex digit that follows, and the "C" of
    // "Classical" is one.
    const std::vector<Candidate> candidates = {
        {1, "Rock\x1F" "Classical"}, {2, "Jazz\x1F" "Rock"}, {3, std::nullopt}, {4, "Classical"}, {5, "Pop"}};
    const auto kept = lyrics_prefetch::drop_excluded_genres(candidates, {"Classical", "Ambient"}, same);
    std::vector<int> ids;
    for (const auto& c : kept) ids.push_back(c.id);
    // Track 1 falls by its second genre and track 4 by its only one. Track 3 has no genres, so
    // nothing can exclude it, and the kept ones stay in order.
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(lyrics_prefetch::drop_excluded_genres(candidates, {}, same).size(), candidates.size());
}

TEST(RadioSeedArtist, SplitsTheCandidatesInOrder) {
    struct Candidate {
        std::int64_t track_id;
        std::optional<std::int64_t> primary_artist;
        std::optional<double> bpm;
    };
    const std::vector<Candidate> candidates = {{10, 7, 120.0}, {11, 3, std::nullopt}, {12, 7, std::nullopt},
                                               {13, std::nullopt, std::nullopt}};
    const auto [by_seed, others] = radio::split_by_seed_artist(candidates, std::optional<std::int64_t>(7));
    ASSERT_EQ(by_seed.size(), 2u);
    EXPECT_EQ(by_seed[0].track_id, 10);
    EXPECT_EQ(by_seed[1].track_id, 12);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].track_id, 11);
    EXPECT_EQ(others[1].track_id, 13);

    // Without a seed artist no track may count as a match, not even track 13, which has no artist
    // either: two empty optionals compare equal, so a plain comparison would put it in the first
    // list.
    const auto [none, all] = radio::split_by_seed_artist(candidates, std::optional<std::int64_t>());
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(all.size(), 4u);

    // The radio's own rows always name an artist.
    struct RadioRow {
        std::int64_t track_id;
        std::int64_t primary_artist;
    };
    // The same split must also compile for rows whose artist is a plain integer rather than an
    // optional.
    const auto [seven, rest] =
        radio::split_by_seed_artist(std::vector<RadioRow>{{1, 7}, {2, 3}, {3, 7}}, std::optional<std::int64_t>(7));
    ASSERT_EQ(seven.size(), 2u);
    EXPECT_EQ(seven[0].track_id, 1);
    EXPECT_EQ(seven[1].track_id, 3);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].track_id, 2);
}

}  // namespace
}  // namespace larkspin::library
