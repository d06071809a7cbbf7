// list_library_tracks through the command table on a real profile database
// with local tracks and mirrored server tracks seeded directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "track_fixture.hpp"

namespace larkspin::test {
namespace {

using Ids = std::vector<std::string>;

// Adds writers for mirrored server tracks and their links to local ones, which the shared fixture
// does not have.
class LibraryTracksTest : public TrackCommandTest {
protected:
    // Album, duration, year, codec and the rest are fixed, so a test varies only what it needs.
    // cached_at is what the command later reports as added_at.
    void remote(const std::string& id, const std::string& title, bool in_catalogue = true,
                std::optional<std::string> artist = std::nullopt, std::optional<std::string> artwork_hash = std::nullopt,
                std::int64_t cached_at = 5) {
        exec("INSERT INTO remote_track (remote_id, title, artist, album, album_id, artist_id, duration_ms, track_no,"
             " disc_no, year, suffix, bitrate, size, artwork_hash, cached_at, in_catalogue)"
             " VALUES (?, ?, ?, 'Server Album', 'al-1', 'ar-1', 1000, 2, 1, 2020, 'flac', 900, 4096, ?, ?, ?)",
             id, title, artist, artwork_hash, cached_at, std::int64_t{in_catalogue ? 1 : 0});
    }
    // The method is the same for each link, so status is the only thing that can make two links
    // behave differently.
    void link(std::int64_t local, const std::string& remote_id, const std::string& status) {
        exec("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, status, confirmed_at, verified_at)"
             " VALUES (?, ?, 'confirmed_mbid', ?, 1, 1)",
             local, remote_id, status);
    }
    // "source:id" of each item.
    Ids rows(const std::string& args) {
        // Both sources give the id as a string, so local and server rows can be read the same way
        // and compared in order.
        const auto page = ok_json("list_library_tracks", args);
        Ids out;
        for (const auto& item : page["items"].elements())
            out.push_back(test::as<std::string>(item["source"]) + ":" + test::as<std::string>(item["id"]));
        return out;
    }
    static std::string s(std::int64_t id) { return std::to_string(id); }
};

// Five server rows and four local ones cover each way a pair can show. A confirmed link hides r1
// behind its local track, a stale link leaves both "b stale" rows, and an unavailable local track
// gives way to r3 although that link is confirmed. r5 is out of the catalogue and never shows.
TEST_F(LibraryTracksTest, ProvenPairsShowOnceAndFiltersNarrow) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto paired = track({.title = "a paired"});
    const auto stale = track({.title = "b stale"});
    const auto gone = track({.title = "c gone", .available = false});
    const auto elsewhere = track({.library_id = other, .title = "d elsewhere"});
    remote("r1", "a paired");
    remote("r2", "b stale");
    remote("r3", "c gone");
    remote("r4", "e server only");
    remote("r5", "f not in catalogue", false);
    link(paired, "r1", "confirmed");
    link(stale, "r2", "stale");
    link(gone, "r3", "confirmed");

    // A bare JSON member without braces, so it can be joined to other arguments.
    const std::string by_title = R"("orderBy":"title")";
    // By title this reads a, b, b, c, d, e, with the local "b stale" ahead of its server twin.
    EXPECT_EQ(rows("{" + by_title + "}"),
              (Ids{"local:" + s(paired), "local:" + s(stale), "remote:r2", "remote:r3", "local:" + s(elsewhere),
                   "remote:r4"}));
    // Server rows belong to no library, so a library filter removes them as well as the tracks of
    // other libraries.
    EXPECT_EQ(rows(R"({"libraryId":)" + s(library) + "," + by_title + "}"),
              (Ids{"local:" + s(paired), "local:" + s(stale)}));
    // r1 stays hidden even when only server rows are asked for: the pairing is decided by the
    // link, not by whether the local row is in the answer.
    EXPECT_EQ(rows(R"({"source":"remote",)" + by_title + "}"), (Ids{"remote:r2", "remote:r3", "remote:r4"}));
    EXPECT_EQ(rows(R"({"source":"local","libraryId":)" + s(other) + "}"), (Ids{"local:" + s(elsewhere)}));
    EXPECT_EQ(rows(R"({"source":"remote","libraryId":)" + s(other) + "}"), Ids{});
    // The source is matched by exact case, and an unknown one gives an empty page instead of an
    // error.
    EXPECT_EQ(rows(R"({"source":"Local"})"), Ids{});
}

// Compares the whole answer as text for a fully filled local track, a nearly empty one and a
// server track, which fixes both the key order and where null is written.
TEST_F(LibraryTracksTest, RowFieldsAndKeyOrder) {
    const auto first = artist("First");
    const auto second = artist("Second");
    const auto third = artist("Third");
    const auto art = artwork("ownart", "png");
    // Only the 1x thumbnail exists, so the first row must report artwork_has_1x true and
    // artwork_has_2x false.
    touch_artwork_file("ownart_1x.jpg");
    touch_artwork_file("srvart_1x.jpg");  // a server hash is never tested against the folder
    const auto bare_album = album("Bare", first);
    // The fixture credits the primary artist at position 0, and First and Second follow at 1 and
    // 2. The joined names and ids must therefore start with Third, although its id is the highest
    // of the three.
    const auto id = track({.title = "local one", .album_id = bare_album, .artist_id = third, .disc_number = 1,
                           .track_number = 4, .year = 1999, .rating = 80, .duration_ms = 5000, .added_at = 9,
                           .file_path = "/m/one.flac", .artwork_id = art, .codec = "FLAC", .sample_rate = 48000,
                           .bit_depth = 24});
    credit(id, first, 1);
    credit(id, second, 2);
    // A musical key of nothing but spaces counts as absent, so the analysed value 8A is reported.
    // Bitrate and channels are set here because SeedTrack has no fields for them.
    exec("UPDATE track SET musical_key = '   ', bitrate = 1000, channels = 2 WHERE id = ?", id);
    exec("INSERT INTO track_analysis (track_id, musical_key, analyzed_at) VALUES (?, '8A', 1)", id);
    // Its path is expected to be /music/2.flac and not 1: the fixture advances its counter for the
    // first track too, even though that one brought its own path.
    const auto plain = track({.title = "local two", .duration_ms = 1, .added_at = 1});
    remote("srv-9", "server one", true, "Server Artist", "srvart", 77);

    const auto a = h.call("list_library_tracks", R"({"orderBy":"title"})");
    ASSERT_TRUE(a.ok) << a.json;
    // Already a quoted and escaped JSON string, so it is placed in the expected text without
    // further quotes.
    const std::string base = wire::to_json(artwork_dir().string());
    // Track, album and artist ids are strings while library_id is a number. artist_ids is one
    // comma-joined string, not an array.
    const std::string expected =
        R"({"artwork_base":)" + base + R"(,"items":[)" +
        R"({"source":"local","id":")" + s(id) + R"(","library_id":)" + s(library) +
        R"(,"title":"local one","album_id":")" + s(bare_album) + R"(","album_title":"Bare","artist_id":")" + s(third) +
        R"(","artist_name":"Third, First, Second","artist_ids":")" + s(third) + "," + s(first) + "," + s(second) +
        R"(","duration_ms":5000,"track_number":4,"disc_number":1,"year":1999,"bitrate":1000,"sample_rate":48000,)"
        R"("bit_depth":24,"channels":2,"codec":"FLAC","musical_key":"8A","file_path":"/m/one.flac","file_size":1000,)"
        R"("added_at":9,"artwork_hash":"ownart","artwork_format":"png","artwork_has_1x":true,"artwork_has_2x":false,)"
        R"("rating":80},)" +
        R"({"source":"local","id":")" + s(plain) + R"(","library_id":)" + s(library) +
        R"(,"title":"local two","album_id":null,"album_title":null,"artist_id":null,"artist_name":null,)"
        R"("artist_ids":null,"duration_ms":1,"track_number":null,"disc_number":null,"year":null,"bitrate":null,)"
        R"("sample_rate":null,"bit_depth":null,"channels":null,"codec":null,"musical_key":null,)"
        R"("file_path":"/music/2.flac","file_size":1000,"added_at":1,"artwork_hash":null,"artwork_format":null,)"
        R"("artwork_has_1x":false,"artwork_has_2x":false,"rating":null},)" +
        R"({"source":"remote","id":"srv-9","library_id":null,"title":"server one","album_id":"al-1",)"
        R"("album_title":"Server Album","artist_id":"ar-1","artist_name":"Server Artist","artist_ids":null,)"
        R"("duration_ms":1000,"track_number":2,"disc_number":1,"year":2020,"bitrate":900,"sample_rate":null,)"
        R"("bit_depth":null,"channels":null,"codec":"flac","musical_key":null,"file_path":null,"file_size":4096,)"
        R"("added_at":77,"artwork_hash":"srvart","artwork_format":null,"artwork_has_1x":false,)"
        R"("artwork_has_2x":false,"rating":null}]})";
    EXPECT_EQ(a.json, expected);
}

// The four rows share one title, so artist, year and the tie-breaks alone decide their order.
TEST_F(LibraryTracksTest, LocalAndServerRowsSortTogether) {
    const auto zed = artist("Zed");
    const auto noname_album = album("Compilation", std::nullopt);
    // The album has no artist row, only this text, which is what the track sorts by.
    exec("UPDATE album SET album_artist = 'Middle' WHERE id = ?", noname_album);
    const auto z = track({.title = "Same", .artist_id = zed, .year = 2001});
    // No primary artist: sorts by its album artist, not ahead of everything.
    const auto m = track({.title = "Same", .album_id = noname_album, .year = 1990});
    remote("10", "Same", true, "alpha");
    remote("9", "Same", true, "alpha");
    // remote() always writes 2020, so the undated server row has to be made afterwards.
    exec("UPDATE remote_track SET year = NULL WHERE remote_id = '9'");

    // The default order is by artist and ignores case: alpha, alpha, Middle, Zed. A plain byte
    // comparison would put the capitals first.
    EXPECT_EQ(rows("{}"), (Ids{"remote:10", "remote:9", "local:" + s(m), "local:" + s(z)}));
    // Equal titles: local before remote, then ids as text ("10" before "9").
    EXPECT_EQ(rows(R"({"orderBy":"title","direction":"desc"})"),
              (Ids{"local:" + s(std::min(m, z)), "local:" + s(std::max(m, z)), "remote:10", "remote:9"}));
    // Undated last whatever the direction.
    EXPECT_EQ(rows(R"({"orderBy":"year","direction":"asc"})"), (Ids{"local:" + s(m), "local:" + s(z), "remote:10", "remote:9"}));
    // Without a direction, year sorts newest first: 2020, 2001, 1990, then the undated row.
    EXPECT_EQ(rows(R"({"orderBy":"year"})"), (Ids{"remote:10", "local:" + s(z), "local:" + s(m), "remote:9"}));
}

// Having no active profile is an error with its own message, not an empty page.
TEST_F(LibraryTracksTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    EXPECT_TRUE(Fails(h.call("list_library_tracks"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
