// list_artists and search_artists through the command table, on a scanned library
// and on written rows for credits, libraries and cached pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "browse_fixture.hpp"

namespace larkspin::test {
namespace {

// Runs list_artists and search_artists through the harness command table and compares order,
// counts, picture fields and exact JSON with expected values. Artists and tracks come from a scan
// of the generated library or are written straight into the active profile's database, while
// cached pictures go into the app pool. Files touched in the two artwork folders then decide the
// thumbnail flags. The fixture's SetUp must have activated a profile before any row can be
// written. Pages are reduced to a vector of names, so one comparison checks both membership and
// order; the null page that ok answers for a failed call becomes an empty vector.
std::vector<std::string> artist_names(const wire::Value& page) {
    std::vector<std::string> names;
    if (page.is_null()) return names;
    for (const auto& item : page["items"].elements()) names.push_back(test::as<std::string>(item["name"]));
    return names;
}

// Creates the parent folders first, since an ofstream does not make them. The content is a single
// byte and no real image: the tests rest on the file being present, not on its pixels.
void touch_picture(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

class ArtistListTest : public BrowseFixture {
protected:
    // Binds the name twice, the second time through SQL lower() for the canonical form. The
    // optional ids are the joins to other seeded rows: deezer_id to a cache_picture row,
    // artwork_id to a seed_artwork row.
    std::int64_t seed_artist(std::string_view name, std::optional<std::int64_t> deezer_id = std::nullopt,
                             std::optional<std::int64_t> artwork_id = std::nullopt) {
        return insert("INSERT INTO artist (name, canonical_name, deezer_id, artwork_id) VALUES (?, lower(?), ?, ?)",
                      name, name, deezer_id, artwork_id);
    }
    // A track credited to `artist`, in an album or none.
    std::int64_t credited_track(std::int64_t artist, std::optional<std::int64_t> album = std::nullopt,
                                std::optional<std::int64_t> library_id = std::nullopt, bool available = true,
                                const char* role = "main") {
        // Every track shares the title "t"; seed_track still gives each one its own file path from
        // a counter. Without a library_id the track lands in the fixture's own library.
        const auto track = seed_track(album, "t", library_id, available);
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, ?, 0)", track, artist,
             role);
        return track;
    }
    // Goes through the app pool, not through exec, which writes to the active profile's database.
    // The row's name 'x' matches no seeded artist, so it can reach its artist only by deezer_id. A
    // null hash is stored as an empty optional.
    void cache_picture(std::int64_t deezer_id, const char* hash, const char* url) {
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT INTO metadata_artist (deezer_id, name, picture_url, picture_hash, fetched_at, expires_at)"
                " VALUES (?, 'x', ?, ?, 1, 1)",
                deezer_id, url, hash ? std::optional<std::string>(hash) : std::nullopt);
        });
        // A failed insert leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(done) << done.error().message;
    }
};

// Bob's third track is the Middle Ground one, credited to Carol and Bob, so the credits add up to
// 11 over 10 scanned files. The HD copy counts as a fifth track for Alice but adds no album.
TEST_F(ArtistListTest, EverySortKeyAndDirectionOrdersTheScannedArtists) {
    scan_generated_library();
    // Alice: 5 tracks on 2 albums; Bob: 3 on 2; Dave: 2 on 1; Carol: 1 on 1.
    const std::string alice = "Alice", bob = "Bob", carol = "Carol", dave = "Dave";
    struct Case {
        const char* args;
        std::vector<std::string> order;
    };
    // Names run ascending by default and counts descending. Equal counts stay in ascending name
    // order in both directions: albums_count ascending gives Carol, Dave (1 each), then Alice, Bob
    // (2 each). Directions ignore case and an unknown one falls back to the key's default. Keys
    // are case-sensitive; an unknown or absent key gives ascending names and ignores the
    // direction.
    const std::vector<Case> cases = {
        {R"({})", {alice, bob, carol, dave}},
        {R"({"orderBy":"name"})", {alice, bob, carol, dave}},
        {R"({"orderBy":"name","direction":"DESC"})", {dave, carol, bob, alice}},
        {R"({"orderBy":"albums_count"})", {alice, bob, carol, dave}},
        {R"({"orderBy":"albums_count","direction":"asc"})", {carol, dave, alice, bob}},
        {R"({"orderBy":"albums_count","direction":"upward"})", {alice, bob, carol, dave}},
        {R"({"orderBy":"tracks_count"})", {alice, bob, dave, carol}},
        {R"({"orderBy":"tracks_count","direction":"desc"})", {alice, bob, dave, carol}},
        {R"({"orderBy":"tracks_count","direction":"ASC"})", {carol, dave, bob, alice}},
        {R"({"orderBy":"track_count","direction":"asc"})", {alice, bob, carol, dave}},
        {R"({"orderBy":"album_count"})", {alice, bob, carol, dave}},
        {R"({"orderBy":"Name","direction":"desc"})", {alice, bob, carol, dave}},
        {R"({"direction":"desc"})", {alice, bob, carol, dave}},
    };
    for (const auto& c : cases) EXPECT_EQ(artist_names(ok("list_artists", c.args)), c.order) << c.args;

    const auto page = ok("list_artists");
    EXPECT_EQ(page["artwork_base"], artwork.string());
    EXPECT_EQ(page["metadata_artwork_base"], metadata_artwork.string());
    // Pairs of tracks and albums in name order, so Carol's {1, 1} stands before Dave's {2, 1}.
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    for (const auto& item : page["items"].elements())
        counts.emplace_back(test::as<std::int64_t>(item["track_count"]), test::as<std::int64_t>(item["album_count"]));
    EXPECT_EQ(counts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 2}, {3, 2}, {1, 1}, {2, 1}}));
}

TEST_F(ArtistListTest, CreditsCountOncePerTrackAndOnlyWhenAvailableInTheLibrary) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto album = insert("INSERT INTO album (title, canonical_title) VALUES ('A', 'a')");
    const auto twice = seed_artist("Twice");
    const auto track = credited_track(twice, album);
    // A second role on the same track, which must not raise the artist's track count to 2.
    exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'producer', 1)", track, twice);
    const auto loose = seed_artist("Loose");
    credited_track(loose);
    credited_track(loose);
    const auto elsewhere = seed_artist("Elsewhere");
    // The album also holds tracks of the fixture's library, so the library filter has to go by the
    // artist's own tracks and not by the album.
    credited_track(elsewhere, album, other);
    const auto gone = seed_artist("Gone");
    // The artist's only track is unavailable, which drops the artist from the list instead of
    // showing a zero count.
    credited_track(gone, album, std::nullopt, false);
    const auto guest = seed_artist("Guest");
    credited_track(guest, album, std::nullopt, true, "feature");

    const auto page = ok("list_artists");
    EXPECT_EQ(artist_names(page), (std::vector<std::string>{"Elsewhere", "Guest", "Loose", "Twice"}));
    EXPECT_EQ(page["items"][2]["track_count"], 2);
    EXPECT_EQ(page["items"][2]["album_count"], 0);  // tracks without an album
    EXPECT_EQ(page["items"][3]["track_count"], 1);  // two roles, one track
    EXPECT_EQ(artist_names(ok("list_artists", R"({"libraryId":)" + std::to_string(library) + "}")),
              (std::vector<std::string>{"Guest", "Loose", "Twice"}));
    // "else" does match Elsewhere, so the empty answer comes from the library filter and not from
    // the text search.
    EXPECT_EQ(artist_names(ok("search_artists", R"({"query":"else","libraryId":)" + std::to_string(library) + "}")),
              std::vector<std::string>{});
}

TEST_F(ArtistListTest, ArtworkAndPictureFlagsFollowTheFilesOnDisk) {
    const auto own = seed_artwork("ownart");
    credited_track(seed_artist("Framed", std::nullopt, own));
    credited_track(seed_artist("Pictured", 11));
    credited_track(seed_artist("Deleted Picture", 12));
    credited_track(seed_artist("Uncached", 13));
    credited_track(seed_artist("Odd Hash", 14));
    credited_track(seed_artist("Plain"));
    cache_picture(11, "pic11", "https://img.example/11.jpg");
    cache_picture(12, "pic12", "https://img.example/12.jpg");
    // A hash that climbs out of the folder names no picture, even when that file exists.
    cache_picture(14, "../escape", "https://img.example/14.jpg");
    // This is the file that "../escape" plus ".jpg" reaches from the metadata folder, so the null
    // hash expected below cannot be put down to a missing file.
    touch_picture(metadata_artwork.parent_path() / "escape.jpg");
    touch_picture(artwork / "ownart_1x.jpg");
    touch_picture(metadata_artwork / "pic11.jpg");
    touch_picture(metadata_artwork / "pic11_2x.jpg");
    // pic12 has thumbnails but its picture file is gone.
    touch_picture(metadata_artwork / "pic12_1x.jpg");
    touch_picture(metadata_artwork / "pic12_2x.jpg");

    const auto items = ok("list_artists")["items"];
    // Asserted, not just expected, because check reads the items by position and a wrong order
    // would compare the wrong artists.
    ASSERT_EQ(artist_names(ok("list_artists")),
              (std::vector<std::string>{"Deleted Picture", "Framed", "Odd Hash", "Pictured", "Plain", "Uncached"}));
    // A null picture_hash or url means the JSON field must be null. p1 and p2 are the picture's
    // thumbnail flags, a1 and a2 those of the artist's own artwork.
    const auto check = [&](int i, const char* picture_hash, bool p1, bool p2, const char* url, bool a1, bool a2) {
        const auto& item = items[i];
        if (picture_hash) EXPECT_EQ(item["picture_hash"], picture_hash) << item["name"];
        else EXPECT_TRUE(item["picture_hash"].is_null()) << item["name"];
        EXPECT_EQ(item["picture_has_1x"], p1) << item["name"];
        EXPECT_EQ(item["picture_has_2x"], p2) << item["name"];
        if (url) EXPECT_EQ(item["picture_url"], url) << item["name"];
        else EXPECT_TRUE(item["picture_url"].is_null()) << item["name"];
        EXPECT_EQ(item["artwork_has_1x"], a1) << item["name"];
        EXPECT_EQ(item["artwork_has_2x"], a2) << item["name"];
    };
    // The URL comes from the cache row and survives the loss of the file, but the hash and both
    // flags are withheld although pic12_1x.jpg and pic12_2x.jpg exist.
    check(0, nullptr, false, false, "https://img.example/12.jpg", false, false);
    check(1, nullptr, false, false, nullptr, true, false);
    check(2, nullptr, false, false, "https://img.example/14.jpg", false, false);
    check(3, "pic11", false, true, "https://img.example/11.jpg", false, false);
    check(4, nullptr, false, false, nullptr, false, false);
    // Deezer id 13 has no cache row, so this artist looks the same as Plain, which has no id at
    // all.
    check(5, nullptr, false, false, nullptr, false, false);
    // ownart.jpg itself was never written: unlike a picture hash, the artwork hash is answered
    // without its main file.
    EXPECT_EQ(items[1]["artwork_hash"], "ownart");
    EXPECT_EQ(items[1]["artwork_format"], "jpg");
}

TEST_F(ArtistListTest, SearchMatchesCanonicalSubstringsPrefixesFirst) {
    for (const char* name : {"The Who", "Who Else", "Whoever", "Dr Who", "a-ha", "Ann_Marie", "AnnXMarie"})
        credited_track(seed_artist(name));
    struct Case {
        const char* args;
        std::vector<std::string> found;
    };
    // Names starting with the query come first, each group in name order. The query is trimmed,
    // lower-cased and its inner spaces collapsed, so "  WHO   else " becomes "who else". An
    // underscore is literal; as a LIKE wildcard it would also find AnnXMarie. A limit of 0 still
    // gives one row.
    const std::vector<Case> cases = {
        {R"({"query":"who"})", {"Who Else", "Whoever", "Dr Who", "The Who"}},
        {R"({"query":"  WHO   else "})", {"Who Else"}},
        {R"({"query":"ann_"})", {"Ann_Marie"}},
        {R"({"query":"-h"})", {"a-ha"}},
        {R"({"query":"who","limit":0})", {"Who Else"}},
        {R"({"query":"who","limit":2})", {"Who Else", "Whoever"}},
    };
    for (const auto& c : cases) EXPECT_EQ(artist_names(ok("search_artists", c.args)), c.found) << c.args;

    // A blank query succeeds with no items but still carries both folder paths, while a missing
    // query is an error.
    const std::string empty = R"({"artwork_base":)" + wire::to_json(artwork.string()) +
                              R"(,"metadata_artwork_base":)" + wire::to_json(metadata_artwork.string()) +
                              R"(,"items":[]})";
    EXPECT_TRUE(Succeeds(h.call("search_artists", R"({"query":"   "})"), empty));
    EXPECT_FALSE(h.call("search_artists", "{}").ok);
}

TEST_F(ArtistListTest, SearchLimitIsEightWhenAbsentAndAtMostFifty) {
    // Sixty artists exceed the cap of 50, so both the default and the cap can show, and
    // list_artists proves to have neither.
    for (int i = 0; i < 60; ++i) credited_track(seed_artist("Singer " + std::to_string(100 + i)));
    EXPECT_EQ(ok("search_artists", R"({"query":"singer"})")["items"].size(), 8u);
    EXPECT_EQ(ok("search_artists", R"({"query":"singer","limit":100})")["items"].size(), 50u);
    EXPECT_EQ(ok("list_artists")["items"].size(), 60u);
}

// Fixes key order and the unescaped "ë". Each image has just one thumbnail, the 2x for the artwork
// and the 1x for the picture, so swapped flags would show. The artwork is webp, yet its thumbnail
// is found under a .jpg name.
TEST_F(ArtistListTest, OneRowSerialisesByteForByte) {
    const auto artist = seed_artist("Zoë", 21, seed_artwork("aa11", "webp"));
    credited_track(artist);
    cache_picture(21, "bb22", "https://img.example/z.jpg");
    touch_picture(metadata_artwork / "bb22.jpg");
    touch_picture(metadata_artwork / "bb22_1x.jpg");
    touch_picture(artwork / "aa11_2x.jpg");
    EXPECT_TRUE(Succeeds(
        h.call("list_artists"),
        R"({"artwork_base":)" + wire::to_json(artwork.string()) + R"(,"metadata_artwork_base":)" +
            wire::to_json(metadata_artwork.string()) + R"(,"items":[{"id":)" + std::to_string(artist) +
            R"(,"name":"Zoë","track_count":1,"album_count":0,"artwork_hash":"aa11","artwork_format":"webp",)"
            R"("artwork_has_1x":false,"artwork_has_2x":true,"picture_hash":"bb22","picture_has_1x":true,)"
            R"("picture_has_2x":false,"picture_url":"https://img.example/z.jpg"}]})"));

    // Comes last, since the seeding helpers need an active profile.
    state::deactivate_profile(*state);
    EXPECT_TRUE(Fails(h.call("list_artists"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
