// The answer of get_artist_overrides as the interface reads it.
#include "app/library/artists/artist_overrides.hpp"

#include <gtest/gtest.h>

#include "core/wire/codec.hpp"

namespace larkspin::library::artist_overrides {
namespace {

TEST(ArtistOverridesRecord, BiographyThenTheSimilarEntriesWithEveryKeyInOrder) {
    // One entry has only a path and the other only a URL, so both picture fields are seen once
    // with a value and once without. A missing value must be written as null, not left out.
    const ArtistOverrides answer{"Their story",
                                 {ArtistOverride{5, "Bob", std::nullopt, "/cache/artwork/ab.png"},
                                  ArtistOverride{9, "Carol", "https://pictures.example/c.jpg", std::nullopt}}};
    EXPECT_EQ(wire::to_json(answer),
              R"({"custom_bio":"Their story","similar":[)"
              R"({"artist_id":5,"name":"Bob","picture_url":null,"picture_path":"/cache/artwork/ab.png"},)"
              R"({"artist_id":9,"name":"Carol","picture_url":"https://pictures.example/c.jpg","picture_path":null}]})");
    // A default record still carries both keys, with null and an empty list.
    EXPECT_EQ(wire::to_json(ArtistOverrides{}), R"({"custom_bio":null,"similar":[]})");
}

}  // namespace
}  // namespace larkspin::library::artist_overrides
