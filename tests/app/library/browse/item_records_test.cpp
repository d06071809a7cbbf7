// The items of the album detail, the artist detail and the genre list: every
// key in its order, an absent value as null.
#include <gtest/gtest.h>

#include "app/library/browse/album_detail.hpp"
#include "app/library/browse/artist_detail.hpp"
#include "app/library/genres/genre_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library {
namespace {

// Compares the complete text, so a renamed, moved, added or dropped key fails the test.
TEST(BrowseItemRecords, DetailAndListItemsWriteEveryKeyInOrder) {
    // Only some members are set; those left alone must still appear, as null. Keys are checked
    // between set and unset neighbours, such as artwork_path and its two scaled variants.
    browse::AlbumTrackItem track;
    track.id = 5;
    track.title = "One";
    track.duration_ms = 1000;
    track.disc_number = 1;
    track.artwork_path = "/a/h.jpg";
    track.file_path = "/m/one.flac";
    track.file_size = 42;
    track.added_at = 7;
    EXPECT_EQ(wire::to_json(track),
              R"({"id":5,"title":"One","artist_id":null,"artist_name":null,"artist_ids":null,"duration_ms":1000,)"
              R"("track_number":null,"disc_number":1,"artwork_path":"/a/h.jpg","artwork_path_1x":null,)"
              R"("artwork_path_2x":null,"file_path":"/m/one.flac","bit_depth":null,"sample_rate":null,"codec":null,)"
              R"("year":null,"bitrate":null,"channels":null,"musical_key":null,"file_size":42,"added_at":7,)"
              R"("rating":null})");

    // Filled by position, so the values must follow the order in which the members are declared:
    // the first nullopt is the year, the last three are the artwork paths.
    const browse::ArtistAlbumItem album{9, "Two", std::nullopt, 3, 180000, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(wire::to_json(album),
              R"({"id":9,"title":"Two","year":null,"track_count":3,"total_duration_ms":180000,"artwork_path":null,)"
              R"("artwork_path_1x":null,"artwork_path_2x":null})");

    genres::GenreListItem genre;
    genre.id = 2;
    genre.name = "Jazz";
    genre.track_count = 11;
    genre.artwork_hash = "ab";
    genre.artwork_format = "png";
    // The 1x flag is left unset and is expected as false, not null, because a plain flag has no
    // absent state.
    genre.artwork_has_2x = true;
    EXPECT_EQ(wire::to_json(genre),
              R"({"id":2,"name":"Jazz","track_count":11,"artwork_hash":"ab","artwork_format":"png",)"
              R"("artwork_has_1x":false,"artwork_has_2x":true})");
}

}  // namespace
}  // namespace larkspin::library
