// The year view's commands through the command table on a real profile
// database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "details_fixture.hpp"

namespace larkspin::test {
namespace {

// Adds nothing to the shared fixture; the subclass only gives these tests a suite name of their
// own.
class YearCommandsTest : public BrowseDetailsTest {};

TEST_F(YearCommandsTest, YearsNewestFirstWithTheCoverOfTheirBiggestAlbum) {
    const auto aaa = artist("Aaa");
    const auto zzz = artist("Zzz");
    const auto low_art = artwork("low1", "jpg");
    const auto high_art = artwork("high2", "png");
    // Only the 1x file is put on disk, which is why the list later expects artwork_has_1x true and
    // artwork_has_2x false, and the detail a 1x path but a null 2x path.
    touch_artwork_file("low1_1x.jpg");
    // Both albums have two tracks in 2001: the smaller album id wins, although the
    // other album's tracks come first in the detail's order.
    const auto low = album("Low", zzz, low_art);
    const auto high = album("High", aaa, high_art);
    // The tie between the two albums is settled by id, so the expected cover holds only if Low got
    // the smaller one; the test stops here otherwise.
    ASSERT_LT(low, high);
    for (int i = 1; i <= 2; ++i) {
        // The unequal durations make the sum telling: 2 x 100 + 2 x 10 gives the 220 ms expected
        // from the detail.
        track({.title = "low " + std::to_string(i), .album_id = low, .artist_id = zzz, .track_number = i,
               .year = 2001, .duration_ms = 100});
        track({.title = "high " + std::to_string(i), .album_id = high, .artist_id = aaa, .track_number = i,
               .year = 2001, .duration_ms = 10});
    }
    // 1999: its album has no cover, so the list shows none although the track has
    // its own, and tracks without an album are not counted as albums.
    const auto own_art = artwork("own3", "jpg");
    const auto bare = album("Bare", aaa);
    track({.title = "bare", .album_id = bare, .artist_id = aaa, .year = 1999, .artwork_id = own_art});
    track({.title = "loose", .year = 1999, .artwork_id = own_art});
    // Zero, negative, far too large and missing years all land in the single null group, hence its
    // track_count of 4. The unavailable track from 1980 must show up nowhere, not even as a year.
    track({.title = "zero", .year = 0});
    track({.title = "negative", .year = -5});
    track({.title = "far", .year = 12000});
    track({.title = "none"});
    track({.title = "unavailable", .year = 1980, .available = false});

    const std::string base = quoted(artwork_dir().string());
    // Compared as raw text, so the order of keys and rows counts too: years descend and the null
    // group comes last.
    EXPECT_EQ(ok_text("list_years"),
              R"({"artwork_base":)" + base + R"(,"items":[)"
              R"({"year":2001,"track_count":4,"album_count":2,"artwork_hash":"low1","artwork_format":"jpg",)"
              R"("artwork_has_1x":true,"artwork_has_2x":false},)"
              R"({"year":1999,"track_count":2,"album_count":1,"artwork_hash":null,"artwork_format":null,)"
              R"("artwork_has_1x":false,"artwork_has_2x":false},)"
              R"({"year":null,"track_count":4,"album_count":0,"artwork_hash":null,"artwork_format":null,)"
              R"("artwork_has_1x":false,"artwork_has_2x":false}]})");

    // Unquoted, unlike base above, because the detail's answers are compared as parsed JSON
    // values.
    const std::string dir = artwork_dir().string();
    const auto y2001 = ok_json("get_year_detail", R"({"year":2001})");
    EXPECT_EQ(titles(y2001["tracks"]), (std::vector<std::string>{"high 1", "high 2", "low 1", "low 2"}));
    EXPECT_EQ(y2001["year"], 2001);
    EXPECT_EQ(y2001["track_count"], 4);
    EXPECT_EQ(y2001["total_duration_ms"], 220);
    EXPECT_EQ(y2001["artwork_path"], dir + "/low1.jpg");
    EXPECT_EQ(y2001["artwork_path_1x"], dir + "/low1_1x.jpg");
    EXPECT_TRUE(y2001["artwork_path_2x"].is_null());

    // In the detail the track's own cover stands in for the album's, but a track
    // without an album never gives the year its cover.
    const auto y1999 = ok_json("get_year_detail", R"({"year":1999})");
    EXPECT_EQ(y1999["artwork_path"], dir + "/own3.jpg");
    // The track without an album sorts ahead of the one that has an album.
    EXPECT_EQ(titles(y1999["tracks"]), (std::vector<std::string>{"loose", "bare"}));

    const auto undated = ok_json("get_year_detail", R"({"year":null})");
    EXPECT_EQ(undated["track_count"], 4);
    EXPECT_TRUE(undated["year"].is_null());
    EXPECT_TRUE(undated["artwork_path"].is_null());
}

TEST_F(YearCommandsTest, LibraryFilterAndLooseCoversInTheDetail) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto art = artwork("art9", "jpg");
    const auto cover_album = album("Covered", std::nullopt, art);
    // The covered album's only track is in the other library, so 2010 may show art9 only when that
    // library is part of the answer.
    track({.library_id = other, .title = "other", .album_id = cover_album, .year = 2010});
    track({.title = "mine", .year = 2010});
    track({.title = "loose cover", .year = 2011, .artwork_id = art});

    const auto mine = ok_json("list_years", R"({"libraryId":)" + s(library) + "}");
    // Must hold before items[1] is read. 2011 is the newer year and takes items[0], leaving 2010
    // at index 1 with and without the filter.
    ASSERT_EQ(mine["items"].size(), 2u);
    EXPECT_EQ(mine["items"][1]["year"], 2010);
    EXPECT_EQ(mine["items"][1]["track_count"], 1);
    EXPECT_TRUE(mine["items"][1]["artwork_hash"].is_null());
    EXPECT_EQ(ok_json("list_years")["items"][1]["artwork_hash"], "art9");

    // The year's single track has a cover but no album, so the detail gives no path.
    EXPECT_TRUE(ok_json("get_year_detail", R"({"year":2011})")["artwork_path"].is_null());
    // A year without tracks is a success with zero counts and an empty list, not an error.
    EXPECT_TRUE(Succeeds(h.call("get_year_detail", R"({"year":1800})"),
                         R"({"year":1800,"track_count":0,"total_duration_ms":0,"artwork_path":null,)"
                         R"("artwork_path_1x":null,"artwork_path_2x":null,"tracks":[]})"));
}

TEST_F(YearCommandsTest, EmptyLibraryAndNoProfile) {
    EXPECT_TRUE(Succeeds(h.call("list_years"), R"({"artwork_base":)" + quoted(artwork_dir().string()) +
                                                   R"(,"items":[]})"));
    // Comes after the empty-list check, which needs the active profile; from here on both commands
    // must fail with the same message.
    state::deactivate_profile(*state);
    EXPECT_TRUE(Fails(h.call("list_years"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("get_year_detail", R"({"year":2001})"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
