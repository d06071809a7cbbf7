// The records the review screen reads, and the artist details stored on accept.
#include <gtest/gtest.h>

#include <cmath>

#include "core/enrichment/artist_info.hpp"
#include "core/enrichment/decision_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::enrichment {
namespace {

// Compares the whole JSON text, so a missing key, a changed order or an omitted null fails the
// test.
TEST(EnrichmentRecords, EveryKeyIsWrittenAndAbsentValuesAreNull) {
    // The initializer stops after the local year. The members behind it keep their defaults, which
    // is why matched_at is set separately.
    AlbumMatchRow no_match{4, "no_match", std::nullopt, "Album", std::nullopt, 3, 1999};
    no_match.matched_at = 7;
    EXPECT_EQ(wire::to_json(no_match),
              R"({"album_id":4,"status":"no_match","score":null,"local_title":"Album","local_artist":null,)"
              R"("local_tracks":3,"local_year":1999,"release_mbid":null,"release_title":null,"release_artist":null,)"
              R"("release_country":null,"release_track_count":null,"original_date":null,"genres":null,"matched_at":7})");
    AlbumMatchRow applied = no_match;
    applied.genres = R"(["Jazz"])";
    // JSON has no NaN, so such a score must come out as null.
    applied.score = std::nan("");
    EXPECT_NE(wire::to_json(applied).find(R"("score":null)"), std::string::npos);
    EXPECT_NE(wire::to_json(applied).find(R"("genres":"[\"Jazz\"]")"), std::string::npos);  // a string holding JSON
    EXPECT_EQ(wire::to_json(ArtistMatchRow{1, "Foo", "review", 0.5, "m", "Foo", std::nullopt, "Person", "GB", 2, 9}),
              R"({"artist_id":1,"local_name":"Foo","status":"review","score":0.5,"artist_mbid":"m","name":"Foo",)"
              R"("disambiguation":null,"kind":"Person","country":"GB","album_evidence":2,"matched_at":9})");
    // An empty detail stays an empty string, while an absent id becomes null; readers can tell the
    // two apart.
    EXPECT_EQ(wire::to_json(TrackCreditRow{"composer", "Ann", "", std::nullopt}),
              R"({"role":"composer","name":"Ann","detail":"","artist_mbid":null})");
    // Eight different numbers, so two swapped counters would show.
    EXPECT_EQ(wire::to_json(EnrichmentStats{1, 2, 3, 4, 5, 6, 7, 8}),
              R"({"albums_applied":1,"albums_review":2,"albums_rejected":3,"albums_no_match":4,)"
              R"("artists_applied":5,"artists_review":6,"artists_rejected":7,"artists_no_match":8})");
}

TEST(EnrichmentRecords, ArtistInfoFromAMusicBrainzRecord) {
    // Empty texts are stored as absent. Of the genres, "disco" falls out because its 1 vote is
    // below a quarter of the top 5 votes (1.25), and "pop" is capitalised and wrapped in a JSON
    // array held as a string.
    auto artist = metadata::musicbrainz::ArtistSummary::from_json(
        R"({"id":"m","name":"","disambiguation":"","type":"Group","country":"SE","area":{"name":"Sweden"},
            "life-span":{"begin":"1972","end":null},"genres":[{"name":"pop","count":5},{"name":"disco","count":1}]})");
    ASSERT_TRUE(artist);
    const auto info = musicbrainz::artist_info(*artist);
    EXPECT_EQ(wire::to_json(info),
              R"({"artist_mbid":"m","name":null,"disambiguation":null,"kind":"Group","country":"SE","area":"Sweden",)"
              R"("begin_date":"1972","end_date":null,"genres":"[\"Pop\"]"})");
    // Without genres the field is absent, not an empty array "[]".
    auto bare = metadata::musicbrainz::ArtistSummary::from_json(R"({"id":"m","name":"X"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(musicbrainz::artist_info(*bare).genres, std::nullopt);
    EXPECT_EQ(musicbrainz::artist_info(*bare).area, std::nullopt);
}

}  // namespace
}  // namespace larkspin::enrichment
