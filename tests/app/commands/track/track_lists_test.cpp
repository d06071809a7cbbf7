// list_tracks, list_liked_tracks and list_liked_track_ids through the command
// table on a real profile database.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "track_fixture.hpp"

namespace larkspin::test {
namespace {

using Titles = std::vector<std::string>;

// Adds one data set to the base fixture. Only the ordering test seeds it; the other tests build
// their own rows, so changing a value here moves the expected orders of that one test alone.
class TrackListsTest : public TrackCommandTest {
protected:
    // Four tracks of one library whose every sortable column differs, so each key
    // gives its own order; one unavailable track that no order may show.
    void seed_sortable() {
        // Artist and album names run in the same direction (Bee and Moon before Cat and Sun), so
        // the artist and album orders differ only within Moon: by title there alpha precedes
        // Bravo, by track number Bravo precedes alpha.
        const auto bee = artist("Bee");
        const auto cat = artist("Cat");
        const auto moon = album("Moon", bee);
        const auto sun = album("Sun", cat);
        // The mixed case matters: compared as bytes, Bravo (B is 66) would stand before alpha (a
        // is 97), so the title order also proves that case is folded.
        track({.title = "alpha", .album_id = moon, .artist_id = bee, .disc_number = 1, .track_number = 2,
               .year = 2001, .rating = 200, .duration_ms = 300, .added_at = 10});
        track({.title = "Bravo", .album_id = moon, .artist_id = bee, .disc_number = 1, .track_number = 1,
               .duration_ms = 100, .added_at = 30});
        track({.title = "charlie", .album_id = sun, .artist_id = cat, .disc_number = 1, .track_number = 1,
               .year = 1999, .rating = 50, .duration_ms = 200, .added_at = 20});
        track({.title = "delta", .year = 2010, .duration_ms = 400, .added_at = 40});
        // Its year, rating, duration and added_at exceed those of the other rows, so it would head
        // every descending numeric order if availability were not checked.
        track({.title = "gone", .artist_id = bee, .year = 2020, .rating = 255, .duration_ms = 999, .added_at = 99,
               .available = false});
    }
};

TEST_F(TrackListsTest, EveryKeyAndDirectionOrdersRealRows) {
    seed_sortable();
    struct Case {
        const char* args;
        Titles order;
    };
    // Rows without an album first, then Moon by track number, then Sun. None of the title, artist,
    // duration, year, added_at or rating cases expects this sequence, so falling back to one of
    // those keys would be noticed.
    const Titles kDefault{"delta", "Bravo", "alpha", "charlie"};
    // Without a direction, title and artist ascend while duration_ms, year, added_at and rating
    // descend: duration_ms alone gives 400, 300, 200, 100, that is delta, alpha, charlie, Bravo.
    // The direction is matched whatever its case. Ties on artist or rating stay in ascending title
    // order even when the key descends, so alpha precedes Bravo under artist DESC.
    const std::vector<Case> cases{
        {R"({"orderBy":"title"})", {"alpha", "Bravo", "charlie", "delta"}},
        {R"({"orderBy":"title","direction":"desc"})", {"delta", "charlie", "Bravo", "alpha"}},
        // No primary artist sorts first ascending (no NULL guard in this table).
        {R"({"orderBy":"artist"})", {"delta", "alpha", "Bravo", "charlie"}},
        {R"({"orderBy":"artist","direction":"DESC"})", {"charlie", "alpha", "Bravo", "delta"}},
        // Within an album by disc and track number, whatever the direction.
        {R"({"orderBy":"album","direction":"asc"})", {"delta", "Bravo", "alpha", "charlie"}},
        {R"({"orderBy":"album","direction":"desc"})", {"charlie", "Bravo", "alpha", "delta"}},
        {R"({"orderBy":"duration_ms"})", {"delta", "alpha", "charlie", "Bravo"}},
        {R"({"orderBy":"duration_ms","direction":"Asc"})", {"Bravo", "charlie", "alpha", "delta"}},
        // Newest first with undated last; ascending puts undated first.
        {R"({"orderBy":"year"})", {"delta", "alpha", "charlie", "Bravo"}},
        {R"({"orderBy":"year","direction":"asc"})", {"Bravo", "charlie", "alpha", "delta"}},
        {R"({"orderBy":"added_at"})", {"delta", "Bravo", "charlie", "alpha"}},
        {R"({"orderBy":"added_at","direction":"asc"})", {"alpha", "charlie", "Bravo", "delta"}},
        // Unrated tracks tie and fall back to the title.
        {R"({"orderBy":"rating"})", {"alpha", "charlie", "Bravo", "delta"}},
        {R"({"orderBy":"rating","direction":"asc"})", {"Bravo", "delta", "charlie", "alpha"}},
        // Unrecognised directions keep the key's default.
        {R"({"orderBy":"year","direction":"descending"})", {"delta", "alpha", "charlie", "Bravo"}},
        {R"({"orderBy":"title","direction":"up"})", {"alpha", "Bravo", "charlie", "delta"}},
        {R"({"orderBy":"title","direction":""})", {"alpha", "Bravo", "charlie", "delta"}},
        // Unknown keys (case counts) give the default order and ignore the direction.
        {R"({"orderBy":"Title","direction":"desc"})", kDefault},
        {R"({"orderBy":"name"})", kDefault},
        {R"({"orderBy":null,"direction":"desc"})", kDefault},
        {R"({})", kDefault},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(ok_json("list_tracks", c.args)), c.order) << c.args;
}

TEST_F(TrackListsTest, LibraryAndArtistFilters) {
    const auto bee = artist("Bee");
    const auto cat = artist("Cat");
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto bees_album = album("Bee Album", bee);
    // On Bee's album but credited to Cat only: listed for Bee through the album.
    track({.title = "album only", .album_id = bees_album, .artist_id = cat});
    // Credits Bee on Cat's album.
    const auto cats_album = album("Cat Album", cat);
    const auto guest = track({.library_id = other, .title = "guest", .album_id = cats_album, .artist_id = cat});
    // Bee stands behind Cat here, so finding this track for Bee proves that the filter looks
    // beyond artist_id to the other credits.
    credit(guest, bee, 1);
    // The control row: same library and album as guest but no link to Bee, so it must drop out
    // whenever Bee is asked for.
    track({.library_id = other, .title = "cat alone", .album_id = cats_album, .artist_id = cat});

    // args is spliced in after the comma, so it must hold at least one key and no leading comma.
    // Sorting by title keeps the expected lists independent of ids and insertion order.
    auto sorted = [&](const std::string& args) {
        return titles(ok_json("list_tracks", R"({"orderBy":"title",)" + args + "}"));
    };
    EXPECT_EQ(sorted(R"("libraryId":null,"artistId":null)"), (Titles{"album only", "cat alone", "guest"}));
    EXPECT_EQ(sorted(R"("artistId":)" + std::to_string(bee)), (Titles{"album only", "guest"}));
    EXPECT_EQ(sorted(R"("libraryId":)" + std::to_string(other)), (Titles{"cat alone", "guest"}));
    // Both filters must hold: album only is lost to the library, cat alone to the artist.
    EXPECT_EQ(sorted(R"("libraryId":)" + std::to_string(other) + R"(,"artistId":)" + std::to_string(bee)),
              (Titles{"guest"}));
    EXPECT_EQ(sorted(R"("libraryId":9999)"), Titles{});
    EXPECT_EQ(sorted(R"("artistId":9999)"), Titles{});

    const auto refused = h.call("list_tracks", R"({"libraryId":"one"})");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("invalid args `libraryId`"), std::string::npos) << refused.json;
}

TEST_F(TrackListsTest, ListingFormKeysAndThumbnailFlagsFollowTheFiles) {
    const auto both = artwork("aaa");
    // The stored format is png while the thumbnail below is bbb_1x.jpg, and its flag must still be
    // true: the format column takes no part in the thumbnail's file name.
    const auto small_only = artwork("bbb", "png");
    const auto never_made = artwork("ccc");
    touch_artwork_file("aaa_1x.jpg");
    touch_artwork_file("aaa_2x.jpg");
    touch_artwork_file("bbb_1x.jpg");
    const auto singer = artist("Singer");
    const auto duet = artist("Duet");
    // The album's artwork wins over the track's own.
    const auto record = album("Record", singer, both);
    const auto first = track({.title = "a", .album_id = record, .artist_id = singer, .disc_number = 1,
                              .track_number = 3, .year = 2000, .rating = 128, .duration_ms = 1234,
                              .added_at = 77, .file_path = "/m/a.flac", .artwork_id = small_only, .codec = "FLAC",
                              .sample_rate = 44100, .bit_depth = 16});
    // The second credit changes artist_name and artist_ids but not artist_id, which stays with
    // Singer.
    credit(first, duet, 1);
    track({.title = "b", .artwork_id = small_only});
    track({.title = "c", .artwork_id = never_made});
    track({.title = "d"});

    // Kept as raw text because the key order and the exact number and null forms are compared,
    // which parsing would hide.
    const auto a = h.call("list_tracks", R"({"orderBy":"title"})");
    ASSERT_TRUE(a.ok) << a.json;
    const auto base = wire::to_json(artwork_dir().string());
    const std::string id = std::to_string(first);
    // Absent values are written as null, not left out. artist_ids is one string of ids joined by a
    // bare comma, while the names are joined by a comma and a space; file_size 1000 is the
    // fixture's default.
    const std::string expected_first =
        R"({"id":)" + id + R"(,"library_id":)" + std::to_string(library) + R"(,"title":"a","album_id":)" +
        std::to_string(record) + R"(,"album_title":"Record","artist_id":)" + std::to_string(singer) +
        R"(,"artist_name":"Singer, Duet","artist_ids":")" + std::to_string(singer) + "," + std::to_string(duet) +
        R"(","duration_ms":1234,"track_number":3,"disc_number":1,"year":2000,"bitrate":null,"sample_rate":44100,)"
        R"("channels":null,"bit_depth":16,"codec":"FLAC","musical_key":null,"file_path":"/m/a.flac",)"
        R"("file_size":1000,"added_at":77,"artwork_hash":"aaa","artwork_format":"jpg","artwork_has_1x":true,)"
        R"("artwork_has_2x":true,"rating":128})";
    // Items hold no nested objects, so the first },{ is the border between two items, and adding 1
    // keeps the closing brace. With a single item, find would give npos, the sum would wrap to 0
    // and the comparison would fail on an empty text.
    EXPECT_EQ(a.json.substr(0, a.json.find("},{") + 1), R"({"artwork_base":)" + base + R"(,"items":[)" + expected_first);

    const auto page = test::parse_json(a.json);
    struct Flags {
        wire::Value hash;
        bool has_1x;
        bool has_2x;
    };
    const std::vector<Flags> expected{{"aaa", true, true}, {"bbb", true, false}, {"ccc", false, false},
                                      {nullptr, false, false}};
    ASSERT_EQ(page["items"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& item = page["items"][i];
        EXPECT_EQ(item["artwork_hash"], expected[i].hash) << i;
        EXPECT_EQ(item["artwork_has_1x"], expected[i].has_1x) << i;
        EXPECT_EQ(item["artwork_has_2x"], expected[i].has_2x) << i;
    }
}

TEST_F(TrackListsTest, ThumbnailFlagsHoldAcrossALongListing) {
    // Enough rows with artwork that the folder is listed part way through the
    // listing; the hashes change from row to row and repeat.
    struct Cover {
        const char* hash;
        bool has_1x;
        bool has_2x;
    };
    const std::vector<Cover> covers{{"aaa", true, true}, {"bbb", true, false}, {"ccc", false, false}};
    std::vector<std::int64_t> ids;
    for (const auto& c : covers) ids.push_back(artwork(c.hash));
    touch_artwork_file("aaa_1x.jpg");
    touch_artwork_file("aaa_2x.jpg");
    touch_artwork_file("bbb_1x.jpg");
    constexpr int kRows = 150;
    for (int i = 0; i < kRows; ++i) {
        char title[16];  // room for any int: the sanitizer builds lose the bound on i
        // Zero padding makes title order equal to row order: t009 sorts before t010, whereas t9
        // would sort after t10.
        std::snprintf(title, sizeof title, "t%03d", i);
        // i / 2 % 3 gives 0, 0, 1, 1, 2, 2, 0 and so on: each hash stands on two neighbouring
        // rows, then changes, and returns after four others. This covers both a repeated hash and
        // a switch between neighbours.
        track({.title = title, .artwork_id = ids[static_cast<std::size_t>(i / 2 % 3)]});
    }

    const auto page = ok_json("list_tracks", R"({"orderBy":"title"})");
    ASSERT_EQ(page["items"].size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        const auto& item = page["items"][static_cast<std::size_t>(i)];
        const auto& cover = covers[static_cast<std::size_t>(i / 2 % 3)];
        EXPECT_EQ(item["artwork_hash"], cover.hash) << i;
        EXPECT_EQ(item["artwork_has_1x"], cover.has_1x) << i;
        EXPECT_EQ(item["artwork_has_2x"], cover.has_2x) << i;
    }
}

TEST_F(TrackListsTest, ARowThatCannotBeReadFailsTheWholeListing) {
    // The unreadable row stands between readable ones: the answer is the
    // failure, never the rows written before it.
    track({.title = "a"});
    const auto bad = track({.title = "b"});
    track({.title = "c"});
    // SQLite stores text that is no number as text even in an integer column, so the update works
    // and only reading the row fails.
    exec("UPDATE track SET duration_ms = 'long' WHERE id = ?", bad);

    const auto failed = h.call("list_tracks", R"({"orderBy":"title"})");
    EXPECT_FALSE(failed.ok) << failed.json;
    EXPECT_NE(failed.json.find("duration_ms"), std::string::npos) << failed.json;
    EXPECT_EQ(failed.json.find("items"), std::string::npos) << failed.json;

    // The statement is left fit for the next listing.
    exec("UPDATE track SET duration_ms = 5 WHERE id = ?", bad);
    EXPECT_EQ(titles(ok_json("list_tracks", R"({"orderBy":"title"})")), (Titles{"a", "b", "c"}));
}

TEST_F(TrackListsTest, LikedTracksAndIds) {
    const auto older = track({.title = "older"});
    const auto newer = track({.title = "newer"});
    const auto missing = track({.title = "missing", .available = false});
    track({.title = "not liked"});
    // Newest first (30, 20, 10) gives newer, missing, older, a sequence that neither ascending nor
    // descending ids would produce.
    exec("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 10), (?, 30), (?, 20)", older, newer, missing);

    EXPECT_EQ(titles(ok_json("list_liked_tracks")), (Titles{"newer", "older"}));
    // The ids include the unavailable track that the listing above leaves out, so the two answers
    // may differ in length.
    EXPECT_EQ(ok_json("list_liked_track_ids"), wire::Value::array({newer, missing, older}));

    exec("DELETE FROM liked_track");
    EXPECT_TRUE(Succeeds(h.call("list_liked_track_ids"), "[]"));
    const auto empty = ok_json("list_liked_tracks");
    EXPECT_EQ(empty["artwork_base"], artwork_dir().string());
    EXPECT_EQ(empty["items"], wire::Value::array());
}

TEST_F(TrackListsTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    for (const char* name : {"list_tracks", "list_liked_tracks", "list_liked_track_ids"})
        EXPECT_TRUE(Fails(h.call(name), R"("no profile is currently active")")) << name;
}

}  // namespace
}  // namespace larkspin::test
