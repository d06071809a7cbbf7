// The Deezer answers the interface gets: every key written in its order, an
// absent value as null.
#include <gtest/gtest.h>

#include <vector>

#include "app/metadata/album_artwork.hpp"
#include "app/metadata/album_enrichment.hpp"
#include "app/metadata/artwork_artist.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::metadata {
namespace {

// Each whole JSON text is compared, so a renamed, moved or missing key fails the test, and so does
// added white space.
TEST(DeezerAnswerRecords, AnAbsentValueIsNullAndEveryKeyStays) {
    // Values are matched to members by position, so this list must follow the struct's own order.
    // Absent values stand between and after present ones, to show that a null does not shift its
    // neighbours.
    AlbumDeezerEnrichment matched{302127, std::nullopt, "2001-03-07", "https://cdn.test/c.jpg",
                                  "/a/ab.jpg", std::nullopt, std::nullopt};
    EXPECT_EQ(wire::to_json(matched),
              R"({"deezer_id":302127,"label":null,"release_date":"2001-03-07","cover_url":"https://cdn.test/c.jpg",)"
              R"("cover_path":"/a/ab.jpg","cover_path_1x":null,"cover_path_2x":null})");

    const std::vector<DeezerAlbumCandidate> albums = {{1, "Discovery", "Daft Punk", std::nullopt}};
    EXPECT_EQ(wire::to_json(albums), R"([{"deezer_id":1,"title":"Discovery","artist":"Daft Punk","cover_url":null}])");

    // The two rows leave out opposite members, so picture and fan count are each seen both set and
    // null; 5 comes out as a bare number.
    const std::vector<DeezerArtistCandidate> artists = {{27, "Daft Punk", "https://cdn.test/p.jpg", std::nullopt},
                                                        {28, "Justice", std::nullopt, 5}};
    EXPECT_EQ(wire::to_json(artists),
              R"([{"deezer_id":27,"name":"Daft Punk","picture_url":"https://cdn.test/p.jpg","nb_fan":null},)"
              R"({"deezer_id":28,"name":"Justice","picture_url":null,"nb_fan":5}])");
}

}  // namespace
}  // namespace larkspin::metadata
