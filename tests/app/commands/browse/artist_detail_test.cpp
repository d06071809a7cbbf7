// get_artist_detail through the command table: the scanned artists (credited,
// album artist only, guest on another artist's album) and written rows for the
// cached picture and the two backdrops.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "browse_fixture.hpp"

namespace larkspin::test {
namespace {

class ArtistDetailTest : public BrowseFixture {
protected:
    // Meant for calls that should succeed. The failure cases below use h.call directly, so that
    // the error text can be checked.
    wire::Value detail_of(std::int64_t artist) {
        return ok("get_artist_detail", R"({"artistId":)" + std::to_string(artist) + "}");
    }
    // Reduces an album list to title and track count in the order given, so one comparison covers
    // membership, order and counts.
    static std::vector<std::pair<std::string, std::int64_t>> albums_of(const wire::Value& detail) {
        std::vector<std::pair<std::string, std::int64_t>> albums;
        for (const auto& a : detail["albums"].elements()) albums.emplace_back(test::as<std::string>(a["title"]), test::as<std::int64_t>(a["track_count"]));
        return albums;
    }
    // Folders are created first, since opening a stream does not make them. The content is
    // irrelevant here; the answers depend on whether the file exists.
    void put_file(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
};

TEST_F(ArtistDetailTest, ScannedArtistsListTheirAlbumsNewestFirst) {
    scan_generated_library();
    using Albums = std::vector<std::pair<std::string, std::int64_t>>;

    // Alice: her own album (both copies of track 1 count) and one track of a compilation.
    const auto alice = detail_of(artist_id("Alice"));
    EXPECT_EQ(alice["name"], "Alice");
    // Four tracks on First Light, counting both copies of track 1, plus one on Various Hits.
    EXPECT_EQ(alice["track_count"], 5);
    EXPECT_EQ(alice["album_count"], 2);
    EXPECT_EQ(albums_of(alice), (Albums{{"First Light", 4}, {"Various Hits", 1}}));
    EXPECT_EQ(alice["albums"][0]["year"], 2001);
    EXPECT_EQ(alice["albums"][1]["year"], 1999);
    EXPECT_TRUE(alice["albums"][0]["artwork_path"].is_string());
    // Various Hits has no cover, so its path is null instead of a path to nothing.
    EXPECT_TRUE(alice["albums"][1]["artwork_path"].is_null());
    // About one second: the duration covers Alice's own track, not the three tracks of the
    // compilation.
    EXPECT_NEAR(test::as<double>(alice["albums"][1]["total_duration_ms"]), 1000, 100);

    // Bob: a guest on Carol's album without a year, listed after his own.
    const auto bob = detail_of(artist_id("Bob"));
    EXPECT_EQ(albums_of(bob), (Albums{{"Zebra Nights", 2}, {"Middle Ground", 1}}));
    // Two tracks on his own album and one as a guest on Middle Ground.
    EXPECT_EQ(bob["track_count"], 3);

    // Only ever an album artist: every available track of the compilation counts.
    const auto various_id = artist_id("Various Artists");
    // artist_id gives 0 for a name without a row. Stopping here keeps a missing artist from
    // showing up later as a confusing "artist not found".
    ASSERT_NE(various_id, 0);
    const auto various = detail_of(various_id);
    EXPECT_EQ(various["track_count"], 3);
    EXPECT_EQ(various["album_count"], 1);
    EXPECT_EQ(albums_of(various), (Albums{{"Various Hits", 3}}));

    // Files gone: the artist row stays, its page does not.
    exec("UPDATE track SET is_available = 0 WHERE album_id = ?", album_id("Various Hits"));
    exec("UPDATE track SET is_available = 0 WHERE id IN (SELECT track_id FROM track_artist WHERE artist_id = ?)",
         artist_id("Dave"));
    // With its tracks unavailable the compilation no longer counts, and "Various Artists" has
    // nothing else, so the page is refused although the artist row is still there.
    EXPECT_TRUE(Fails(h.call("get_artist_detail", R"({"artistId":)" + std::to_string(various_id) + "}"),
                      R"("artist not found")"));
    // Alice loses the compilation but keeps her own album, so the availability filter works on
    // tracks and not on whole artists.
    EXPECT_EQ(albums_of(detail_of(artist_id("Alice"))), (Albums{{"First Light", 4}}));
}

TEST_F(ArtistDetailTest, AlbumsWithoutAYearComeLastAndGuestTracksCountAlone) {
    const auto guest = insert("INSERT INTO artist (name, canonical_name) VALUES ('Guest', 'guest')");
    const auto host = insert("INSERT INTO artist (name, canonical_name) VALUES ('Host', 'host')");
    // The optional year is bound as it stands, so an empty one is stored as NULL. The title is
    // passed twice because it also feeds the canonical title.
    const auto add_album = [&](const char* title, std::optional<std::int64_t> year, std::int64_t owner) {
        return insert("INSERT INTO album (title, canonical_title, year, artist_id) VALUES (?, lower(?), ?, ?)", title,
                      title, year, owner);
    };
    const auto credit = [&](std::int64_t track, std::int64_t artist) {
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0)", track, artist);
    };
    // The albums are added in neither year order nor its reverse, so a list that merely followed
    // the row ids would fail.
    for (const auto& [title, year] : std::vector<std::pair<const char*, std::optional<std::int64_t>>>{
             {"Early", 2001}, {"Undated", std::nullopt}, {"Late", 2010}}) {
        // Read from the inside out: the album is inserted, then a track on it, then the credit
        // that links the track to the guest.
        credit(seed_track(add_album(title, year, guest), title), guest);
    }
    const auto big = add_album("Big Band", 2005, host);
    // Twelve tracks, of which b0 and b1 are credited to the guest and the other ten to the host.
    // Counting the whole album by mistake would give 12 instead of 2.
    for (int i = 0; i < 12; ++i) {
        const auto track = seed_track(big, "b" + std::to_string(i));
        credit(track, i < 2 ? guest : host);
    }
    const auto detail = detail_of(guest);
    // By year this is 2010, 2005, 2001 and then no year. The host's album takes its place by year
    // among the guest's own albums instead of being put in a group of its own.
    EXPECT_EQ(albums_of(detail),
              (std::vector<std::pair<std::string, std::int64_t>>{{"Late", 1}, {"Big Band", 2}, {"Early", 1},
                                                                 {"Undated", 1}}));
    // Two credited tracks of 1000 ms. The host's ten tracks add nothing.
    EXPECT_EQ(detail["albums"][1]["total_duration_ms"], 2000);
    // The dumped text fixes the key order of an album entry, and shows that the three artwork keys
    // stay present as null when there is no cover.
    EXPECT_EQ(detail["albums"][1].dump(),
              R"({"id":)" + std::to_string(big) +
                  R"(,"title":"Big Band","year":2005,"track_count":2,"total_duration_ms":2000,"artwork_path":null,)"
                  R"("artwork_path_1x":null,"artwork_path_2x":null})");
    // One track on each of the three own albums plus two on Big Band.
    EXPECT_EQ(detail["track_count"], 5);
    EXPECT_EQ(detail["album_count"], 4);
}

TEST_F(ArtistDetailTest, PictureAndBackdropsFollowTheFilesOnDisk) {
    const auto own = seed_artwork("selfie", "png");
    const auto backdrop = seed_artwork("mybg", "jpg");
    // deezer_id 41 is what ties this profile row to the cached metadata row written below; the two
    // live in different databases.
    const auto artist = insert(
        "INSERT INTO artist (name, canonical_name, deezer_id, artwork_id, background_artwork_id)"
        " VALUES ('Painter', 'painter', 41, ?, ?)",
        own, backdrop);
    // The artist needs at least one available track to have a page at all. This one is on no
    // album, hence track_count 1 with album_count 0 and an empty list.
    exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0)",
         seed_track(std::nullopt, "solo"), artist);
    // Cached metadata is stored through the application's pool, not the profile's. fetched_at and
    // expires_at are both 1, and the answers below still carry the row's picture, fans and
    // biography, so an old expiry does not hide it here.
    auto cached = state->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.execute(
            "INSERT INTO metadata_artist (deezer_id, name, picture_url, picture_hash, fans_count, bio_short, bio_full,"
            " background_url, background_hash, fetched_at, expires_at)"
            " VALUES (41, 'Painter', 'https://p/41.jpg', 'pic41', 1234, 'Short.', 'Long.', 'https://b/41.jpg',"
            " 'dlbg', 1, 1)");
    });
    // The checks below mean nothing without the cached row, so a failed insert stops the test and
    // prints the database message.
    ASSERT_TRUE(cached) << cached.error().message;
    // The picture's own file is missing, its thumbnails are not.
    put_file(metadata_artwork / "pic41_1x.jpg");
    put_file(metadata_artwork / "pic41_2x.jpg");
    put_file(metadata_artwork / "dlbg.jpg");
    put_file(artwork / "mybg.jpg");
    put_file(artwork / "selfie_1x.jpg");

    // Builds an expected path exactly as it appears in the answer, quoted and escaped. art points
    // into the profile's artwork folder and meta into the folder of downloaded pictures.
    const auto art = [&](const char* name) { return wire::to_json((artwork / name).string()); };
    const auto meta = [&](const char* name) { return wire::to_json((metadata_artwork / name).string()); };
    // head and tail hold what must stay the same in the three answers; the background keys between
    // them are what changes. The paths are decided one by one: picture_path is null while its two
    // thumbnails have paths, and artwork_path_2x is null because that file was not written.
    const auto head = R"({"id":)" + std::to_string(artist) + R"(,"name":"Painter","artwork_path":)" +
                      art("selfie.png") + R"(,"artwork_path_1x":)" + art("selfie_1x.jpg") +
                      R"(,"artwork_path_2x":null,"picture_url":"https://p/41.jpg","picture_path":null,)"
                      R"("picture_path_1x":)" + meta("pic41_1x.jpg") + R"(,"picture_path_2x":)" +
                      meta("pic41_2x.jpg") + R"(,"fans_count":1234,"bio_short":"Short.","bio_full":"Long.",)";
    const auto tail = R"(,"track_count":1,"album_count":0,"albums":[]})";
    // Calls the command anew each time, so each answer has to reflect the files present at that
    // moment. The database rows do not change between the calls.
    const auto call = [&] { return h.call("get_artist_detail", R"({"artistId":)" + std::to_string(artist) + "}"); };

    // The user's backdrop is shown and hides the downloaded address.
    EXPECT_TRUE(Succeeds(call(), head + R"("background_url":null,"background_path":)" + art("mybg.jpg") +
                                     R"(,"has_custom_background":true)" + tail));
    // Its file gone: the downloaded backdrop and its address.
    std::filesystem::remove(artwork / "mybg.jpg");
    // The artist row still points to the custom backdrop, yet has_custom_background is false: the
    // flag depends on the file and not on the stored link.
    EXPECT_TRUE(Succeeds(call(), head + R"("background_url":"https://b/41.jpg","background_path":)" +
                                     meta("dlbg.jpg") + R"(,"has_custom_background":false)" + tail));
    // Neither file: no path, the address stays.
    std::filesystem::remove(metadata_artwork / "dlbg.jpg");
    EXPECT_TRUE(Succeeds(call(), head + R"("background_url":"https://b/41.jpg","background_path":null,)"
                                        R"("has_custom_background":false)" + tail));
}

TEST_F(ArtistDetailTest, UnknownArtistsAndBadArgumentsFail) {
    // An existing row with no tracks gets the same error as an unknown id.
    const auto silent = insert("INSERT INTO artist (name, canonical_name) VALUES ('Silent', 'silent')");
    EXPECT_TRUE(Fails(h.call("get_artist_detail", R"({"artistId":)" + std::to_string(silent) + "}"),
                      R"("artist not found")"));
    EXPECT_TRUE(Fails(h.call("get_artist_detail", R"({"artistId":99999})"), R"("artist not found")"));
    EXPECT_FALSE(h.call("get_artist_detail", R"({"artistId":"1"})").ok);
    state::deactivate_profile(*state);
    // The error names the missing profile instead of the artist, so the profile check comes before
    // the lookup.
    EXPECT_TRUE(Fails(h.call("get_artist_detail", R"({"artistId":1})"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
