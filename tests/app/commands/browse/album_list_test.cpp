// list_albums and search_albums through the command table, on a scanned library
// and on rows written for the cases real files cannot show.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "browse_fixture.hpp"

namespace larkspin::test {
namespace {

// A null page gives the same empty list as a page without items. Order is kept, because the
// callers compare whole sequences.
std::vector<std::string> album_titles(const wire::Value& page) {
    std::vector<std::string> titles;
    if (page.is_null()) return titles;
    for (const auto& item : page["items"].elements()) titles.push_back(test::as<std::string>(item["title"]));
    return titles;
}

// The parent folder is created first because std::ofstream does not create directories. The
// unnamed stream closes at the end of its statement, so the file is on disk before the next
// command runs. These tests look at whether the file exists, so one byte of content is enough.
void touch_file(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

class AlbumListTest : public BrowseFixture {};

TEST_F(AlbumListTest, EverySortKeyAndDirectionOrdersTheScannedAlbums) {
    scan_generated_library();
    // Distinct first-added times per album (a scan can give equal milliseconds).
    for (const auto& [title, at] : std::vector<std::pair<std::string, std::int64_t>>{
             {"Middle Ground", 1000}, {"First Light", 2000}, {"Various Hits", 3000}, {"Zebra Nights", 4000}}) {
        // Adding the row id gives the tracks of one album different times, while the bases, 1000
        // apart, keep the albums separate as long as ids stay below 1000. The resulting order
        // (Middle, First, Various, Zebra) differs from the title, artist and year orders, so a
        // wrong sort column cannot pass by luck.
        exec("UPDATE track SET added_at = ? + id WHERE album_id = ?", at, album_id(title));
    }
    const std::string first = "First Light", middle = "Middle Ground", various = "Various Hits",
                      zebra = "Zebra Nights";
    // args goes to the command unchanged as its JSON arguments. order is the complete expected
    // list, so a missing or extra album fails a case as well as a misplaced one.
    struct Case {
        const char* args;
        std::vector<std::string> order;
    };
    // A direction is matched without regard to case ("DESC" reverses) but is neither trimmed nor
    // abbreviated: " desc" and "descending" leave title order ascending. Without a direction,
    // title and artist ascend while year and added_at descend. The album without a year is last
    // when years descend and first when they ascend, so "Asc" gives Middle (none), Various (1999),
    // First (2001), Zebra.
    const std::vector<Case> cases = {
        {R"({})", {first, zebra, middle, various}},  // artist, then title
        {R"({"orderBy":"title"})", {first, middle, various, zebra}},
        {R"({"orderBy":"title","direction":"asc"})", {first, middle, various, zebra}},
        {R"({"orderBy":"title","direction":"DESC"})", {zebra, various, middle, first}},
        {R"({"orderBy":"title","direction":"descending"})", {first, middle, various, zebra}},
        {R"({"orderBy":"title","direction":" desc"})", {first, middle, various, zebra}},
        {R"({"orderBy":"artist"})", {first, zebra, middle, various}},
        {R"({"orderBy":"artist","direction":"desc"})", {various, middle, zebra, first}},
        {R"({"orderBy":"year"})", {zebra, first, various, middle}},  // newest first, no year last
        {R"({"orderBy":"year","direction":"desc"})", {zebra, first, various, middle}},
        {R"({"orderBy":"year","direction":"Asc"})", {middle, various, first, zebra}},
        {R"({"orderBy":"added_at"})", {zebra, various, first, middle}},
        {R"({"orderBy":"added_at","direction":"asc"})", {middle, first, various, zebra}},
        {R"({"orderBy":"added_at","direction":"desc"})", {zebra, various, first, middle}},
        // Unknown, miscased or empty keys: the default order, whatever the direction.
        {R"({"orderBy":"Title","direction":"desc"})", {first, zebra, middle, various}},
        {R"({"orderBy":"","direction":"desc"})", {first, zebra, middle, various}},
        {R"({"direction":"desc"})", {first, zebra, middle, various}},
        {R"({"orderBy":null,"direction":null,"libraryId":null})", {first, zebra, middle, various}},
    };
    // The arguments are printed on failure because they are what tells the cases apart.
    for (const auto& c : cases) EXPECT_EQ(album_titles(ok("list_albums", c.args)), c.order) << c.args;
}

TEST_F(AlbumListTest, RowsCarryTheScannedFactsInTheirKeyOrder) {
    scan_generated_library();
    // Sorting by title fixes the indices used below: 0 is First Light, 1 Middle Ground, 2 Various
    // Hits and 3 Zebra Nights.
    const auto page = ok("list_albums", R"({"orderBy":"title"})");
    // A fatal check, so the indexing below is not reached with fewer rows than it needs.
    ASSERT_EQ(page["items"].size(), 4u);
    EXPECT_EQ(page["artwork_base"], artwork.string());
    const auto& first = page["items"][0];
    std::vector<std::string> keys;
    // Names and their sequence are compared together, so a key that is renamed, added, dropped or
    // moved fails here.
    for (const auto& [key, value] : first.members()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "artist_name", "year", "track_count",
                                              "total_duration_ms", "artwork_hash", "artwork_format",
                                              "artwork_has_1x", "artwork_has_2x", "max_bit_depth",
                                              "max_sample_rate"}));
    // Both copies of track 1 count in the listing (only the detail picks one).
    EXPECT_EQ(first["artist_name"], "Alice");
    EXPECT_EQ(first["year"], 2001);
    EXPECT_EQ(first["track_count"], 4);
    // Four tracks of about one second add up to roughly 4000 ms. The tolerance allows for
    // generated files whose measured length is not exactly a second.
    EXPECT_NEAR(test::as<double>(first["total_duration_ms"]), 4000, 100);
    EXPECT_EQ(first["max_bit_depth"], 24);
    EXPECT_EQ(first["max_sample_rate"], 48000);
    EXPECT_EQ(first["artwork_format"], "jpg");

    const auto& middle = page["items"][1];
    EXPECT_EQ(middle["title"], "Middle Ground");
    // Absent facts are reported as null, not as 0 or an empty string. The thumbnail flags differ:
    // without a cover they are still booleans, and false.
    EXPECT_TRUE(middle["year"].is_null());
    EXPECT_TRUE(middle["artwork_hash"].is_null());
    EXPECT_EQ(middle["artwork_has_1x"], false);
    EXPECT_EQ(page["items"][2]["artist_name"], "Various Artists");
    EXPECT_EQ(page["items"][3]["max_bit_depth"], nullptr);  // MP3: no bit depth
}

TEST_F(AlbumListTest, ThumbnailFlagsFollowTheFilesOnDisk) {
    scan_generated_library();
    // Looks the hash up through the listing itself. An empty result means no album has that title,
    // which the assertions below turn into a clear failure.
    const auto hash_of = [&](const char* title) {
        // The array is copied into a named variable so that it outlives the loop; elements()
        // called on a temporary could leave the loop walking a destroyed value.
        const auto items = ok("list_albums")["items"];
        for (const auto& item : items.elements())
            if (item["title"] == title) return test::as<std::string>(item["artwork_hash"]);
        return std::string();
    };
    const std::string red = hash_of("First Light"), blue = hash_of("Zebra Nights");
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    // Thumbnails carry a .jpg ending whatever the format of the cover, so the album's
    // artwork_format plays no part in this path.
    const auto thumb = [&](const std::string& hash, const char* suffix) { return artwork / (hash + suffix + ".jpg"); };
    // The scan renders thumbnails in the background; wait for them.
    ASSERT_TRUE(thumbnails_made());
    // Those jobs may still be writing under the scanned hash, so the half-made
    // case uses a hash of its own.
    exec("UPDATE artwork SET hash = 'zebra-cover' WHERE hash = ?", blue);
    // The renamed hash has no files yet. Writing the 1x file alone gives one album whose two flags
    // must differ.
    touch_file(thumb("zebra-cover", "_1x"));
    // Listed after the rename and the new file, so the answer has to reflect the folder as it is
    // now.
    const auto listed = ok("list_albums")["items"];
    for (const auto& item : listed.elements()) {
        // Without a hash there is no file name to look for. Both flags must be false, and the
        // string conversion below has to be skipped.
        if (item["artwork_hash"].is_null()) {
            EXPECT_EQ(item["artwork_has_1x"], false);
            EXPECT_EQ(item["artwork_has_2x"], false);
            continue;
        }
        const auto hash = test::as<std::string>(item["artwork_hash"]);
        // The expected value is read from the disk here instead of being written out, so the check
        // holds for whichever thumbnails the scan produced. It relies on the wait above: a file
        // that appeared between the listing and this line would make the two disagree.
        EXPECT_EQ(item["artwork_has_1x"], std::filesystem::exists(thumb(hash, "_1x"))) << item["title"];
        EXPECT_EQ(item["artwork_has_2x"], std::filesystem::exists(thumb(hash, "_2x"))) << item["title"];
    }
    // The loop would agree with the disk whatever the disk held; these two checks pin the
    // half-made case to its known state, 1x present and 2x absent. They also send it through
    // search_albums, which must fill the flags the same way.
    const auto zebra = ok("search_albums", R"({"query":"zebra"})")["items"][0];
    EXPECT_EQ(zebra["artwork_has_1x"], true);
    EXPECT_EQ(zebra["artwork_has_2x"], false);
}

// With 64 or more covered rows the artwork folder is listed once instead of asked
// per file; the answers must be the same.
TEST_F(AlbumListTest, ThumbnailFlagsFromAListedFolderMatchTheDisk) {
    // 70 rows put the listing past the threshold of 64. The remainders by 3 and 2 produce the four
    // possible combinations: row 0 has 2x alone, row 1 has 1x alone, row 2 has both and row 3 has
    // neither.
    for (int i = 0; i < 70; ++i) {
        const std::string hash = "hash" + std::to_string(i);
        // Starting at 100 keeps the numbers three digits wide, so title order equals creation
        // order and items[i] is the album made in round i. With plain numbers "Album 10" would
        // sort before "Album 2".
        seed_album("Album " + std::to_string(100 + i), seed_artwork(hash));
        if (i % 3 != 0) touch_file(artwork / (hash + "_1x.jpg"));
        if (i % 2 == 0) touch_file(artwork / (hash + "_2x.jpg"));
    }
    const auto items = ok("list_albums", R"({"orderBy":"title"})")["items"];
    ASSERT_EQ(items.size(), 70u);
    for (int i = 0; i < 70; ++i) {
        // Confirms that row i really is album i before its flags are judged by the remainders of
        // i.
        EXPECT_EQ(items[i]["artwork_hash"], "hash" + std::to_string(i));
        EXPECT_EQ(items[i]["artwork_has_1x"], i % 3 != 0) << i;
        EXPECT_EQ(items[i]["artwork_has_2x"], i % 2 == 0) << i;
    }
}

TEST_F(AlbumListTest, OnlyAvailableTracksOfTheChosenLibraryCount) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    // The album has artist text but no artist row, which is what the fallback name check further
    // down depends on.
    const auto split = insert("INSERT INTO album (title, canonical_title, album_artist) VALUES ('Split', 'split', 'Zed')");
    seed_track(split, "a");
    seed_track(split, "b");
    // The third track belongs to the second library, so the same album must count 3 tracks in
    // total, 2 in the fixture's library and 1 here.
    seed_track(split, "c", other);
    const auto gone = insert("INSERT INTO album (title, canonical_title) VALUES ('Gone', 'gone')");
    // The last argument makes the track unavailable. As its album has no other track, the album
    // must drop out of the listing altogether.
    seed_track(gone, "lost", std::nullopt, false);

    // Gives the track count when exactly one album is listed, otherwise the number of rows
    // negated: no rows give 0 and two rows give -2. Neither can equal an expected count, so a
    // listed "Gone" album fails these checks too.
    const auto count = [&](const std::string& args) {
        const auto items = ok("list_albums", args)["items"];
        return items.size() == 1 ? test::as<int>(items[0]["track_count"]) : -static_cast<int>(items.size());
    };
    EXPECT_EQ(count("{}"), 3);
    EXPECT_EQ(count(R"({"libraryId":)" + std::to_string(library) + "}"), 2);
    EXPECT_EQ(count(R"({"libraryId":)" + std::to_string(other) + "}"), 1);
    const auto items = ok("list_albums")["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["artist_name"], "Zed");  // no artist row: the album-artist text

    // Without an artist row or text the name is null.
    seed_album("Nameless");
    EXPECT_TRUE(ok("search_albums", R"({"query":"nameless"})")["items"][0]["artist_name"].is_null());
}

TEST_F(AlbumListTest, SearchMatchesCanonicalSubstringsPrefixesFirst) {
    // The titles come in near pairs: "100%" with "100x" and "under_score" with "underXscore" show
    // whether % and _ are taken literally. "Dark" matches none of the queries.
    for (const char* title : {"Highlight", "Twilight 100%", "Twilight 100x", "Lights Out", "Light Years",
                              "under_score", "underXscore", "Dark"}) {
        seed_album(title);
    }
    // found is ordered and complete, so a case checks the ranking as well as the matching.
    struct Case {
        const char* args;
        std::vector<std::string> found;
    };
    // For "light", the titles that begin with it come first (Light Years, Lights Out), then those
    // that contain it, each group by title. The query is lowercased, trimmed and has its inner
    // spaces collapsed. As SQL wildcards, "100%" would also find "Twilight 100x" and "under_"
    // would also find "underXscore". A limit of 0 or -5 is raised to 1, so one row still comes
    // back.
    const std::vector<Case> cases = {
        {R"({"query":"light"})", {"Light Years", "Lights Out", "Highlight", "Twilight 100%", "Twilight 100x"}},
        {R"({"query":"  LIGHT   years  "})", {"Light Years"}},
        {R"({"query":"light y"})", {"Light Years"}},
        {R"({"query":"100%"})", {"Twilight 100%"}},
        {R"({"query":"under_"})", {"under_score"}},
        {R"({"query":"light","limit":2})", {"Light Years", "Lights Out"}},
        {R"({"query":"light","limit":0})", {"Light Years"}},
        {R"({"query":"light","limit":-5})", {"Light Years"}},
        {R"({"query":"light","libraryId":999})", {}},
        {R"({"query":"nothing like it"})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(album_titles(ok("search_albums", c.args)), c.found) << c.args;
}

TEST_F(AlbumListTest, SearchLimitIsEightWhenAbsentAndAtMostFifty) {
    // Sixty matches exceed both the default of 8 and the cap of 50, so the sizes below come from
    // the limit and not from running out of albums. The value 12 lies between the two and must be
    // used as given.
    for (int i = 0; i < 60; ++i) seed_album("Song " + std::to_string(100 + i));
    EXPECT_EQ(ok("search_albums", R"({"query":"song"})")["items"].size(), 8u);
    EXPECT_EQ(ok("search_albums", R"({"query":"song","limit":500})")["items"].size(), 50u);
    EXPECT_EQ(ok("search_albums", R"({"query":"song","limit":12})")["items"].size(), 12u);
}

TEST_F(AlbumListTest, BlankQueriesAndMissingProfilesAnswerAsSpecified) {
    // One album exists, so the empty answers below are due to the blank query and not to an empty
    // library.
    seed_album("Anything");
    // The folder goes through to_json because a path may contain characters that JSON has to
    // escape, such as backslashes on Windows.
    const std::string empty = R"({"artwork_base":)" + wire::to_json(artwork.string()) + R"(,"items":[]})";
    EXPECT_TRUE(Succeeds(h.call("search_albums", R"({"query":""})"), empty));
    // In the raw string, \t and \n are JSON escapes; the command receives a real tab and newline,
    // and must treat them as blank.
    EXPECT_TRUE(Succeeds(h.call("search_albums", R"({"query":" \t\n "})"), empty));
    EXPECT_FALSE(h.call("search_albums", "{}").ok);  // the query is required
    // A number sent as text is refused, not converted. An explicit null is accepted, as the sort
    // cases show.
    EXPECT_FALSE(h.call("list_albums", R"({"libraryId":"1"})").ok);

    // Kept to the end because the checks above need an active profile. The expected errors have
    // inner quotes because an error is itself a JSON string.
    state::deactivate_profile(*state);
    EXPECT_TRUE(Fails(h.call("list_albums"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("search_albums", R"({"query":"a"})"), R"("no profile is currently active")"));
}

TEST_F(AlbumListTest, OneRowSerialisesByteForByte) {
    const auto art = seed_artwork("cafe01", "png");
    // The title holds a non-ASCII letter and double quotes: the letter must come out as plain
    // UTF-8 and the quotes as \". The artist name comes from the album text, since no artist row
    // is linked.
    const auto album = insert(
        "INSERT INTO album (title, canonical_title, album_artist, year, artwork_id) VALUES ('Ü \"q\"', 'ü \"q\"', "
        "'Zed', 1984, ?)",
        art);
    // The values are distinct so that swapped columns would show in the answer: 1234 is the
    // duration, 16 the bit depth and 44100 the sample rate.
    exec("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id, duration_ms,"
         " added_at, bit_depth, sample_rate) VALUES (?, '/x.flac', 'h', 1, 1, 't', ?, 1234, 5, 16, 44100)",
         library, album);
    touch_file(artwork / "cafe01_1x.jpg");
    const auto base = wire::to_json(artwork.string());
    // Compares the whole answer as text, which fixes spacing, key order and number format as well
    // as the values. A parsed comparison would let those change unnoticed.
    EXPECT_TRUE(Succeeds(
        h.call("list_albums"),
        R"({"artwork_base":)" + base + R"(,"items":[{"id":)" + std::to_string(album) +
            R"(,"title":"Ü \"q\"","artist_name":"Zed","year":1984,"track_count":1,"total_duration_ms":1234,)"
            R"("artwork_hash":"cafe01","artwork_format":"png","artwork_has_1x":true,"artwork_has_2x":false,)"
            R"("max_bit_depth":16,"max_sample_rate":44100}]})"));
}

}  // namespace
}  // namespace larkspin::test
