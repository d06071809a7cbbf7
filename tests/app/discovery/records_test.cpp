// The records the discovery commands read: a cached similar-artist list and the
// pinned home suggestion, in both their object and array forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/discovery/home_suggestion/records.hpp"
#include "app/discovery/similar/raw_similar.hpp"
#include "app/discovery/similar/similar_artists.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::test {
namespace {

using similar::RawSimilar;

// Feeds JSON text to RawSimilar::list_from_json and wire::from_json and compares the result with
// records built by hand, so both tests run without a database or network. The first test also
// writes the list back to show the one form the code produces, then goes through payloads that
// must be refused. The second does the same reading checks for PinnedSuggestion, whose fields can
// come by key or by position.
TEST(DiscoveryRecords, CachedSimilarListReadsBothFormsAndRefusesBadEntries) {
    auto read = RawSimilar::list_from_json(
        R"([{"name":"A","match_score":1,"picture_url":null,"source":"lastfm","extra":true},["B",0.5,"https://p/b.jpg","deezer"],)"
        R"({"source":"deezer","match_score":0.25,"name":"C"}])");
    ASSERT_TRUE(read) << read.error();
    // Scores 1, 0.5 and 0.25 are exact in binary, so the floats can be compared with ==. An
    // unknown key ("extra") is skipped, and an object without "picture_url" reads as no picture.
    EXPECT_EQ(*read, (std::vector<RawSimilar>{{"A", 1.0F, std::nullopt, "lastfm"},
                                              {"B", 0.5F, "https://p/b.jpg", "deezer"},
                                              {"C", 0.25F, std::nullopt, "deezer"}}));
    // Writing gives the object form with all four keys, even for "B", which was read from an
    // array.
    EXPECT_EQ(similar::list_to_json(*read),
              R"([{"name":"A","match_score":1.0,"picture_url":null,"source":"lastfm"},)"
              R"({"name":"B","match_score":0.5,"picture_url":"https://p/b.jpg","source":"deezer"},)"
              R"({"name":"C","match_score":0.25,"picture_url":null,"source":"deezer"}])");
    struct Bad {
        const char* payload;
        const char* error_part;
    };
    // An empty error_part is found in any message, so the first payload only has to be refused. By
    // key the picture may be missing, but the array form must have all four elements: three are an
    // error.
    for (const Bad& b : {Bad{R"([{"name":"A","match_score":"0.5","source":"lastfm"}])", ""},
                         Bad{R"([{"name":"A","match_score":0.5}])", "source"},
                         Bad{R"([["A",0.5,"deezer"]])", "struct RawSimilar with 4 elements"},
                         Bad{R"([{"name":"A","name":"B","match_score":0.5,"source":"lastfm"}])", "name"},
                         Bad{R"({"name":"A"})", "a sequence"}, Bad{R"([7])", "struct RawSimilar"}}) {
        const auto refused = RawSimilar::list_from_json(b.payload);
        ASSERT_FALSE(refused) << b.payload;
        EXPECT_NE(refused.error().find(b.error_part), std::string::npos) << refused.error();
    }
    // A score that is not a number is written as null.
    const similar::SimilarArtist odd{"X", std::nanf(""), std::nullopt, std::nullopt, std::nullopt, "custom"};
    EXPECT_EQ(wire::to_json(odd), R"({"name":"X","match_score":null,"picture_url":null,"picture_path":null,)"
                                  R"("library_artist_id":null,"source":"custom"})");
}

TEST(DiscoveryRecords, PinnedSuggestionReadsByKeyOrPosition) {
    using home_suggestion::PinnedSuggestion;
    using home_suggestion::SuggestionKind;
    const PinnedSuggestion bare{SuggestionKind::Vibe, 12, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The kind may be a plain string or an object with the variant as its key and null as its
    // value. By key, optional fields may be absent or null; by position each one needs its null.
    for (const char* text : {R"({"kind":"vibe","trackId":12})", R"({"kind":{"vibe":null},"trackId":12,"plays":null})",
                             R"(["vibe",12,null,null,null,null,null])"}) {
        auto read = wire::from_json<PinnedSuggestion>(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(*read, bare) << text;
    }
    auto full = wire::from_json<PinnedSuggestion>(
        R"({"kind":"unplayed","trackId":-3,"plays":1,"lastPlayedAt":2,"anchorArtist":"A","artistPlays":4,"addedAt":5})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, (PinnedSuggestion{SuggestionKind::Unplayed, -3, 1, 2, "A", 4, 5}));
    // In order: a wrong letter case, a number given as a string, no trackId, a null kind, an array
    // of two instead of seven, and a fraction for a whole number.
    for (const char* text : {R"({"kind":"Vibe","trackId":12})", R"({"kind":"vibe","trackId":"12"})",
                             R"({"kind":"vibe"})", R"({"kind":null,"trackId":1})", R"(["vibe",12])",
                             R"({"kind":"vibe","trackId":12,"plays":1.5})"}) {
        EXPECT_FALSE(wire::from_json<PinnedSuggestion>(text)) << text;
    }
}

}  // namespace
}  // namespace larkspin::test
