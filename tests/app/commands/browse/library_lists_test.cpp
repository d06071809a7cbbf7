// list_library_albums and list_library_artists: local rows and companion-server
// mirror rows in one list, with the proven pairs listed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "browse_fixture.hpp"

namespace larkspin::test {
namespace {

// Checks how list_library_albums and list_library_artists merge local rows with mirrored server
// rows: when a server entry is dropped as a duplicate, how filters and sort keys act on both
// halves, and the exact JSON. Both sides are written straight into the active profile's database,
// and link ties a local track to a server track. Results are reduced to "source:label" strings,
// sorted where only presence matters. A local track must exist before link is called, because link
// copies the file data of its row; changing that data later undoes the proof.
class LibraryListsTest : public BrowseFixture {
protected:
    // song_count and duration_ms are fixed at 2 and 4000 and do not depend on any remote_track
    // rows. An empty mirrored_at stands for an album the mirror has not walked yet. Note that
    // created_at is the last parameter but is bound before mirrored_at.
    void remote_album(const std::string& id, const std::string& title, std::optional<std::string> artist,
                      std::optional<std::string> artist_id, std::optional<std::int64_t> year,
                      std::optional<std::string> sort_title, std::optional<std::int64_t> mirrored_at,
                      std::int64_t created_at = 0) {
        exec("INSERT INTO remote_album (remote_id, title, artist, artist_id, year, song_count, duration_ms,"
             " sort_title, created_at, mirrored_at) VALUES (?, ?, ?, ?, ?, 2, 4000, ?, ?, ?)",
             id, title, artist, artist_id, year, sort_title, created_at, mirrored_at);
    }
    // The id doubles as the title. The album and artist are optional, so a track can belong to a
    // server artist without any album.
    void remote_track(const std::string& id, std::optional<std::string> album, std::optional<std::string> artist,
                      bool in_catalogue = true) {
        exec("INSERT INTO remote_track (remote_id, title, album_id, artist_id, in_catalogue, cached_at)"
             " VALUES (?, ?, ?, ?, ?, 0)",
             id, id, album, artist, std::int64_t{in_catalogue ? 1 : 0});
    }
    // A confirmed link, and the local file's content hash taken as the file is now.
    void link(std::int64_t local, const std::string& remote, bool hashed = true) {
        exec("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, status, confirmed_at,"
             " verified_at) VALUES (?, ?, 'confirmed_mbid', 'confirmed', 0, 0)",
             local, remote);
        // Copies size and modification time from the track row, so the hash counts as current
        // until one of them changes. The hash itself is the id padded to 64 digits, which keeps it
        // distinct for each track: id 7 gives 63 zeros and a 7. For an unknown id the SELECT finds
        // nothing and no hash is written.
        if (hashed)
            exec("INSERT INTO local_full_hash (track_id, full_hash, file_size, file_modified, computed_at)"
                 " SELECT id, printf('%064d', id), file_size, file_modified, 0 FROM track WHERE id = ?",
                 local);
    }
    // The rows as a sorted set, where only presence matters.
    std::vector<std::string> present(const std::string& command) {
        auto rows = listed(command);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The source prefix keeps a local and a server entry of the same name apart, as in
    // "local:Shared" and "remote:Shared". A failed call has already been reported by ok and yields
    // no rows.
    std::vector<std::string> listed(const std::string& command, const std::string& args = "{}") {
        std::vector<std::string> rows;
        const auto page = ok(command, args);
        if (page.is_null()) return rows;
        for (const auto& item : page["items"].elements()) {
            // Album items carry a title and artist items a name, so one helper serves both
            // commands.
            const auto label = item.contains("title") ? item["title"] : item["name"];
            rows.push_back(test::as<std::string>(item["source"]) + ":" + test::as<std::string>(label));
        }
        return rows;
    }
};

// Starts from a fully proven pair, then breaks one condition at a time and restores it before the
// next, so each reappearance of the server album has a single cause. The proof needs a mirrored
// album, a link with a current hash for every available local track, and a link for every server
// track in the catalogue.
TEST_F(LibraryListsTest, AServerAlbumProvenToBeALocalOneIsListedOnce) {
    const auto alice = insert("INSERT INTO artist (name, canonical_name) VALUES ('Alice', 'alice')");
    const auto shared = insert("INSERT INTO album (title, canonical_title, artist_id) VALUES ('Shared', 'shared', ?)",
                               alice);
    const auto a1 = seed_track(shared, "a1"), a2 = seed_track(shared, "a2");
    remote_album("ra", "Shared", "Alice", "rx", 2001, std::nullopt, 5);
    remote_track("rt1", "ra", "rx");
    remote_track("rt2", "ra", "rx");
    remote_track("rt-out", "ra", "rx", false);  // not in the catalogue: never needs a link
    link(a1, "rt1");
    link(a2, "rt2");
    using Rows = std::vector<std::string>;
    EXPECT_EQ(present("list_library_albums"), (Rows{"local:Shared"}));

    // A file changed since its hash was taken: no longer proven.
    exec("UPDATE track SET file_modified = 2 WHERE id = ?", a2);
    EXPECT_EQ(present("list_library_albums"), (Rows{"local:Shared", "remote:Shared"}));
    // seed_track writes file_modified as 1 and link copied that value, so going back to 1 makes
    // the stored hash match again.
    exec("UPDATE track SET file_modified = 1 WHERE id = ?", a2);
    // Not yet walked by the mirror.
    exec("UPDATE remote_album SET mirrored_at = NULL");
    EXPECT_EQ(present("list_library_albums"), (Rows{"local:Shared", "remote:Shared"}));
    exec("UPDATE remote_album SET mirrored_at = 5");
    // A local track without a link back.
    const auto a3 = seed_track(shared, "a3");
    EXPECT_EQ(present("list_library_albums"), (Rows{"local:Shared", "remote:Shared"}));
    // An unavailable track needs no link, so the album counts as proven again although a3 was
    // never linked.
    exec("UPDATE track SET is_available = 0 WHERE id = ?", a3);
    EXPECT_EQ(present("list_library_albums"), (Rows{"local:Shared"}));
    // A server track without a link.
    remote_track("rt3", "ra", "rx");
    // rt3 is in the catalogue, unlike rt-out, so its missing link is enough to bring the server
    // album back.
    EXPECT_EQ(present("list_library_albums"), (Rows{"local:Shared", "remote:Shared"}));
}

// Artists are judged by their links alone: at least two verified ones, and none that leads from
// either artist to a different one. Each conflict below is tried from the state in which Lena's
// server entry is hidden.
TEST_F(LibraryListsTest, AServerArtistIsHiddenOnlyByTwoExclusiveVerifiedLinks) {
    const auto lena = insert("INSERT INTO artist (name, canonical_name) VALUES ('Lena', 'lena')");
    const auto other = insert("INSERT INTO artist (name, canonical_name) VALUES ('Other', 'other')");
    // Makes an available local track without an album and records the artist in both places, as
    // the track's primary_artist and as its main credit; seed_track sets neither.
    const auto track_of = [&](std::int64_t artist) {
        const auto t = seed_track(std::nullopt, "t");
        exec("UPDATE track SET primary_artist = ? WHERE id = ?", artist, t);
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0)", t, artist);
        return t;
    };
    const auto l1 = track_of(lena), l2 = track_of(lena), o1 = track_of(other);
    exec("INSERT INTO remote_artist (remote_id, name) VALUES ('rx', 'Lena'), ('ry', 'Yan')");
    remote_track("x1", std::nullopt, "rx");
    remote_track("x2", std::nullopt, "rx");
    remote_track("x3", std::nullopt, "rx");
    remote_track("y1", std::nullopt, "ry");
    using Rows = std::vector<std::string>;
    const Rows all = {"local:Lena", "local:Other", "remote:Lena", "remote:Yan"};

    link(l1, "x1");
    EXPECT_EQ(present("list_library_artists"), all);  // one verified link is not enough
    link(l2, "x2");
    // x3 still has no link at this point, so a server artist can be hidden without full coverage,
    // where a server album could not.
    EXPECT_EQ(present("list_library_artists"), (Rows{"local:Lena", "local:Other", "remote:Yan"}));
    // A server track of the artist linked to another local artist's track.
    link(o1, "x3");
    EXPECT_EQ(present("list_library_artists"), all);
    // Takes the first conflict away, so that the next expectation rests on l3 alone.
    exec("DELETE FROM remote_track_link WHERE remote_track_id = 'x3'");
    // A local track of the artist linked to another server artist's track.
    const auto l3 = track_of(lena);
    link(l3, "y1");
    EXPECT_EQ(present("list_library_artists"), all);

    // The conflict over y1 still stands, so both server artists are listed, Lena before Yan by
    // name.
    const auto page = ok("list_library_artists", R"({"source":"remote"})");
    ASSERT_EQ(page["items"].size(), 2u);
    // x1, x2 and x3 all count, whether linked or not. None of them has an album, hence the zero
    // below.
    EXPECT_EQ(page["items"][0]["track_count"], 3);  // in-catalogue server tracks of the artist
    EXPECT_EQ(page["items"][0]["album_count"], 0);
}

TEST_F(LibraryListsTest, FiltersAndSortKeysCoverBothHalves) {
    const auto zed = insert("INSERT INTO artist (name, canonical_name) VALUES ('Zed', 'zed')");
    const auto z = insert("INSERT INTO album (title, canonical_title, artist_id, year) VALUES ('Zulu', 'zulu', ?, 1990)",
                          zed);
    const auto m = insert(
        "INSERT INTO album (title, canonical_title, album_artist, year) VALUES ('Mango', 'mango', 'Mona', 2005)");
    // seed_track gives every track added_at 1, so the two albums need distinct values to be told
    // apart. With the created_at values of the server albums, the dates are Mango 100, Beta 200,
    // Zulu 300 and Gamma 400.
    exec("UPDATE track SET added_at = 300 WHERE id = ?", seed_track(z, "z"));
    exec("UPDATE track SET added_at = 100 WHERE id = ?", seed_track(m, "m"));
    // No sort title: sorts by its display title; no sort artist: by its artist text.
    remote_album("r1", "Beta", "Nadia", std::nullopt, 2020, std::nullopt, std::nullopt, 200);
    remote_album("r2", "Gamma", "Abe", std::nullopt, std::nullopt, "alpha", std::nullopt, 400);
    using Rows = std::vector<std::string>;
    struct Case {
        std::string args;
        Rows order;
    };
    // Without a key the albums run by artist: Abe, Mona, Nadia, Zed. By title, Gamma leads through
    // its sort title "alpha". Year and added_at run newest first by default, and a missing year
    // ranks below every other, so Gamma is last in descending and first in ascending order. The
    // source filter is case-sensitive: "Local" gives an empty list, not an error. A library filter
    // leaves out the server half, even when source asks for it.
    const std::vector<Case> cases = {
        {"{}", {"remote:Gamma", "local:Mango", "remote:Beta", "local:Zulu"}},
        {R"({"orderBy":"title"})", {"remote:Gamma", "remote:Beta", "local:Mango", "local:Zulu"}},
        {R"({"orderBy":"title","direction":"desc"})", {"local:Zulu", "local:Mango", "remote:Beta", "remote:Gamma"}},
        {R"({"orderBy":"artist"})", {"remote:Gamma", "local:Mango", "remote:Beta", "local:Zulu"}},
        {R"({"orderBy":"artist","direction":"DESC"})", {"local:Zulu", "remote:Beta", "local:Mango", "remote:Gamma"}},
        {R"({"orderBy":"year"})", {"remote:Beta", "local:Mango", "local:Zulu", "remote:Gamma"}},
        {R"({"orderBy":"year","direction":"asc"})", {"remote:Gamma", "local:Zulu", "local:Mango", "remote:Beta"}},
        {R"({"orderBy":"added_at"})", {"remote:Gamma", "local:Zulu", "remote:Beta", "local:Mango"}},
        {R"({"orderBy":"added_at","direction":"asc"})", {"local:Mango", "remote:Beta", "local:Zulu", "remote:Gamma"}},
        {R"({"source":"remote","orderBy":"title"})", {"remote:Gamma", "remote:Beta"}},
        {R"({"source":"local","orderBy":"title"})", {"local:Mango", "local:Zulu"}},
        {R"({"source":"Local"})", {}},
        {R"({"libraryId":)" + std::to_string(library) + R"(,"orderBy":"title"})", {"local:Mango", "local:Zulu"}},
        {R"({"libraryId":)" + std::to_string(library) + R"(,"source":"remote"})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(listed("list_library_albums", c.args), c.order) << c.args;

    // Artists: a remote artist's sort key stands in for its name.
    exec("INSERT INTO track_artist (track_id, artist_id, role, position) SELECT id, ?, 'main', 0 FROM track"
         " WHERE album_id = ?",
         zed, z);
    // Only Yola gets a track, so The Band also shows that a server artist is listed without any.
    // Its key "band" puts it first, where its name would come before Yola only by the letter T;
    // Yola has no key and sorts by name.
    exec("INSERT INTO remote_artist (remote_id, name, sort_key) VALUES ('ra', 'The Band', 'band'), ('rb', 'Yola', NULL)");
    remote_track("t1", std::nullopt, "rb");
    EXPECT_EQ(listed("list_library_artists"), (Rows{"remote:The Band", "remote:Yola", "local:Zed"}));
    EXPECT_EQ(listed("list_library_artists", R"({"orderBy":"name","direction":"desc"})"),
              (Rows{"local:Zed", "remote:Yola", "remote:The Band"}));
    // Yola and Zed have one track each and The Band none. The tie is settled by ascending name in
    // both directions, so Yola stays ahead of Zed.
    EXPECT_EQ(listed("list_library_artists", R"({"orderBy":"tracks_count"})"),
              (Rows{"remote:Yola", "local:Zed", "remote:The Band"}));
    EXPECT_EQ(listed("list_library_artists", R"({"orderBy":"tracks_count","direction":"asc"})"),
              (Rows{"remote:The Band", "remote:Yola", "local:Zed"}));
    EXPECT_EQ(listed("list_library_artists", R"({"libraryId":)" + std::to_string(library) + "}"), (Rows{"local:Zed"}));
}

TEST_F(LibraryListsTest, RowsSerialiseByteForByteWithFlagsForLocalRowsOnly) {
    const auto art = seed_artwork("loc1", "png");
    const auto album = insert("INSERT INTO album (title, canonical_title, artwork_id) VALUES ('Here', 'here', ?)", art);
    // Gives the track sound data of its own, so that the local row has values to report in
    // max_bit_depth and max_sample_rate while the server row shows null.
    exec("UPDATE track SET bit_depth = 24, sample_rate = 96000, duration_ms = 1500 WHERE id = ?",
         seed_track(album, "h"));
    remote_album("r9", "There", "Ray", "ar9", 2011, std::nullopt, std::nullopt, 7);
    // remote_album takes no artwork hash, so it is set afterwards; with a single server album in
    // the table no WHERE is needed.
    exec("UPDATE remote_album SET artwork_hash = 'rem1'");
    // Both thumbnails of rem1 exist, so the false flags expected for the server row show that its
    // files are not considered. loc1 has the 1x only, which makes its two flags differ.
    for (const char* name : {"loc1_1x.jpg", "rem1_1x.jpg", "rem1_2x.jpg"}) {
        std::filesystem::create_directories(artwork);
        std::ofstream(artwork / name) << "x";
    }
    const auto base = wire::to_json(artwork.string());
    // Ids are JSON strings in both halves, since server ids such as "r9" are text; list_artists
    // answers its ids as numbers.
    EXPECT_TRUE(Succeeds(
        h.call("list_library_albums", R"({"orderBy":"title"})"),
        R"({"artwork_base":)" + base + R"(,"items":[{"source":"local","id":")" + std::to_string(album) +
            R"(","title":"Here","artist_name":null,"year":null,"track_count":1,"total_duration_ms":1500,)"
            R"("artwork_hash":"loc1","artwork_format":"png","artwork_has_1x":true,"artwork_has_2x":false,)"
            R"("max_bit_depth":24,"max_sample_rate":96000},{"source":"remote","id":"r9","title":"There",)"
            R"("artist_name":"Ray","year":2011,"track_count":2,"total_duration_ms":4000,"artwork_hash":"rem1",)"
            R"("artwork_format":null,"artwork_has_1x":false,"artwork_has_2x":false,"max_bit_depth":null,)"
            R"("max_sample_rate":null}]})"));

    // A local artist keeps its cached picture hash even when the picture file is gone.
    const auto artist = insert("INSERT INTO artist (name, canonical_name, deezer_id) VALUES ('Pia', 'pia', 61)");
    // Credits Pia on every track in the table, which here is the single one in album Here, so one
    // track and one album are expected.
    exec("INSERT INTO track_artist (track_id, artist_id, role, position) SELECT id, ?, 'main', 0 FROM track", artist);
    auto cached = state->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.exec("INSERT INTO metadata_artist (deezer_id, name, picture_url, picture_hash, fetched_at, expires_at)"
                      " VALUES (61, 'Pia', 'https://p/61', 'p61', 1, 1)");
    });
    ASSERT_TRUE(cached);
    std::filesystem::create_directories(metadata_artwork);
    // Only the 2x thumbnail is written and p61.jpg is not. This command still answers the hash and
    // a true 2x flag, whereas list_artists answers null and false in the same situation.
    std::ofstream(metadata_artwork / "p61_2x.jpg") << "x";
    // Pia is the only item: Ray is just artist text on the server album and has no remote_artist
    // row.
    EXPECT_TRUE(Succeeds(
        h.call("list_library_artists"),
        R"({"artwork_base":)" + base + R"(,"metadata_artwork_base":)" +
            wire::to_json(metadata_artwork.string()) + R"(,"items":[{"source":"local","id":")" +
            std::to_string(artist) +
            R"(","name":"Pia","track_count":1,"album_count":1,"artwork_hash":null,"artwork_format":null,)"
            R"("artwork_has_1x":false,"artwork_has_2x":false,"picture_hash":"p61","picture_has_1x":false,)"
            R"("picture_has_2x":true,"picture_url":"https://p/61"}]})"));

    // Done last, because exec and insert fail once no profile is active.
    state::deactivate_profile(*state);
    EXPECT_TRUE(Fails(h.call("list_library_albums"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("list_library_artists"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
