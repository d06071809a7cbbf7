// get_album_detail through the command table: the scanned album with a better
// copy of one track and a missing one, and written rows for the ranking rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "browse_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

// Adds a way to write track rows with chosen quality values, so that the choice between copies can
// be tested without audio files of each kind.
class AlbumDetailTest : public BrowseFixture {
protected:
    // A track row with the quality facts the best-copy choice looks at.
    std::int64_t copy(std::int64_t album, std::optional<std::int64_t> disc, std::optional<std::int64_t> number,
                      std::optional<std::int64_t> bits, std::optional<std::int64_t> rate, std::int64_t size,
                      const std::string& title) {
        // The values are bound in the order of the SQL columns, which differs from the parameter
        // order. Each row lasts 1000 ms, so a total duration also tells how many tracks were
        // counted.
        return insert(
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " disc_number, track_number, bit_depth, sample_rate, duration_ms, added_at)"
            " VALUES (?, ?, 'h', ?, 1, ?, ?, ?, ?, ?, ?, 1000, 1)",
            library, "/copies/" + std::to_string(++copies_) + ".flac", size, title, album, disc, number, bits, rate);
    }
    // Counted up for each row, so that no two copies share a file path.
    int copies_ = 0;
};

// Keeps the order of the answer, so comparing the result checks sorting as well as content.
std::vector<std::string> track_titles(const wire::Value& detail) {
    std::vector<std::string> titles;
    for (const auto& t : detail["tracks"].elements()) titles.push_back(test::as<std::string>(t["title"]));
    return titles;
}

TEST_F(AlbumDetailTest, ScannedAlbumShowsTheBestCopyAndTheMissingTrack) {
    scan_generated_library();
    const auto id = album_id("First Light");
    const auto detail = ok("get_album_detail", R"({"albumId":)" + std::to_string(id) + "}");
    EXPECT_EQ(detail["title"], "First Light");
    EXPECT_EQ(detail["artist_id"], artist_id("Alice"));
    EXPECT_EQ(detail["artist_name"], "Alice");
    EXPECT_EQ(detail["year"], 2001);
    // The order ignores case: sorting by plain byte values would put Rock before pop.
    EXPECT_EQ(detail["genres"], test::parse_json(R"(["pop","Rock"])"));
    EXPECT_EQ(detail["track_count"], 3);
    ASSERT_EQ(track_titles(detail), (std::vector<std::string>{"Light 1", "Light 2", "Light 4"}));
    // Track 1 is the 24-bit copy from the second folder.
    const auto& one = detail["tracks"][0];
    EXPECT_EQ(one["bit_depth"], 24);
    EXPECT_EQ(one["sample_rate"], 48000);
    EXPECT_NE(test::as<std::string>(one["file_path"]).find("First Light HD"), std::string::npos);
    EXPECT_EQ(one["artist_name"], "Alice");
    EXPECT_EQ(one["artist_ids"], std::to_string(artist_id("Alice")));
    // Summed over the tracks in the answer, so the total must leave out the weaker copy of track 1
    // that is not listed.
    std::int64_t sum = 0;
    for (const auto& t : detail["tracks"].elements()) sum += test::as<std::int64_t>(t["duration_ms"]);
    EXPECT_EQ(detail["total_duration_ms"], sum);
    // The numbers present are 1, 2 and 4, so 3 is missing. It lies between known tracks, hence
    // at_the_ends is false.
    EXPECT_EQ(detail["completeness"].dump(),
              R"({"discs":[{"disc":1,"tracks":[3],"at_the_ends":false}],"missing_discs":[]})");

    // Cover paths: the image unchecked, each thumbnail when it exists.
    const auto path = test::as<std::string>(detail["artwork_path"]);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), artwork);
    const auto stem = std::filesystem::path(path).stem().string();
    // Thumbnails are written in the background, and the answer depends on which files exist at the
    // time of the call. Asking again before both are there could give null paths.
    ASSERT_TRUE(wait_until([&] {
        return std::filesystem::exists(artwork / (stem + "_1x.jpg")) &&
               std::filesystem::exists(artwork / (stem + "_2x.jpg"));
    }));
    const auto covered = ok("get_album_detail", R"({"albumId":)" + std::to_string(id) + "}");
    EXPECT_EQ(covered["artwork_path_1x"], (artwork / (stem + "_1x.jpg")).string());
    EXPECT_EQ(covered["artwork_path_2x"], (artwork / (stem + "_2x.jpg")).string());
    // The scan's thumbnail jobs may still be writing under the scanned hash, so the
    // missing-thumbnail case uses a hash of its own.
    exec("UPDATE artwork SET hash = 'renamed' WHERE hash = ?", stem);
    // Only the small thumbnail is created, and its content is no real image, so existence alone
    // decides. The path of renamed.jpg is returned although no such file was written here.
    std::ofstream(artwork / "renamed_1x.jpg") << "x";
    const auto again = ok("get_album_detail", R"({"albumId":)" + std::to_string(id) + "}");
    EXPECT_EQ(again["artwork_path"], (artwork / "renamed.jpg").string());
    EXPECT_EQ(again["artwork_path_1x"], (artwork / "renamed_1x.jpg").string());
    EXPECT_TRUE(again["artwork_path_2x"].is_null());
    // Every track shows the album's cover.
    EXPECT_EQ(again["tracks"][2]["artwork_path"], (artwork / "renamed.jpg").string());
    EXPECT_EQ(again["tracks"][2]["artwork_path_1x"], (artwork / "renamed_1x.jpg").string());
}

TEST_F(AlbumDetailTest, OneCopyPerPositionByQuality) {
    const auto album = insert("INSERT INTO album (title, canonical_title) VALUES ('Copies', 'copies')");
    // Bit depth outranks file size: the 24-bit copy of 100 bytes wins over the 16-bit one of 5000.
    copy(album, 1, 1, 16, 44100, 5000, "one 16-bit");
    copy(album, 1, 1, 24, 44100, 100, "one 24-bit");
    // A track without a disc competes with disc 1 for the same number. With equal quality the
    // larger file wins, 2000 against 1000 bytes, and it keeps its null disc in the answer.
    copy(album, 1, 2, 16, 44100, 1000, "two small");
    copy(album, std::nullopt, 2, 16, 44100, 2000, "two larger, no disc");
    // These two are equal in every quality value, so the row inserted first is kept; its id is
    // checked below.
    const auto first_equal = copy(album, 1, 3, 16, 44100, 1000, "three first");
    copy(album, 1, 3, 16, 44100, 1000, "three second");
    // An unknown depth loses even with the highest PCM rate and the largest file. The 1-bit DSD
    // copy beats 24-bit PCM, so depth cannot be compared as a bare number.
    copy(album, 1, 4, std::nullopt, 192000, 9000, "four unknown depth");
    copy(album, 1, 4, 24, 96000, 100, "four 24-bit");
    copy(album, 1, 4, 1, 2822400, 50, "four DSD");
    // With the same depth and size, the sample rate decides: 96000 beats 48000.
    copy(album, 1, 5, 24, 48000, 100, "five 48k");
    copy(album, 1, 5, 24, 96000, 100, "five 96k");
    // Tracks without a number have no position to share, so both stay although their quality
    // values are identical.
    copy(album, 1, std::nullopt, 16, 44100, 1, "loose a");
    copy(album, 1, std::nullopt, 16, 44100, 1, "loose b");
    copy(album, 2, 1, 16, 44100, 1, "disc two");
    // This would be a position of its own with high quality, but an unavailable track is neither
    // listed nor counted.
    const auto gone = copy(album, 1, 6, 24, 192000, 1, "six gone");
    exec("UPDATE track SET is_available = 0 WHERE id = ?", gone);

    const auto detail = ok("get_album_detail", R"({"albumId":)" + std::to_string(album) + "}");
    auto titles = track_titles(detail);
    // Five numbered positions on disc 1, two loose tracks and one track on disc 2 make eight.
    ASSERT_EQ(titles.size(), 8u);
    // Null disc first, then disc 1 (unnumbered before numbered), then disc 2.
    EXPECT_EQ(titles[0], "two larger, no disc");
    EXPECT_TRUE(detail["tracks"][0]["disc_number"].is_null());
    // The order of the two loose tracks is left open, so just the entries at index 1 and 2 are
    // sorted before comparing.
    std::sort(titles.begin() + 1, titles.begin() + 3);
    EXPECT_EQ(titles, (std::vector<std::string>{"two larger, no disc", "loose a", "loose b", "one 24-bit",
                                                "three first", "four DSD", "five 96k", "disc two"}));
    EXPECT_EQ(detail["tracks"][4]["id"], first_equal);
    EXPECT_EQ(detail["track_count"], 8);
    // Eight listed tracks of 1000 ms each; the copies that lost add nothing.
    EXPECT_EQ(detail["total_duration_ms"], 8000);
    // Disc 1 has unnumbered tracks and is never judged; disc 2 has one number.
    EXPECT_EQ(detail["completeness"].dump(), R"({"discs":[],"missing_discs":[]})");
}

TEST_F(AlbumDetailTest, AlbumWithoutAvailableTracksStillShowsItsGenres) {
    const auto album = insert("INSERT INTO album (title, canonical_title, album_artist) VALUES ('Lost', 'lost', 'Zed')");
    // The only track is unavailable. It drops out of the list, the count and the duration, yet its
    // genre still appears on the album.
    const auto track = seed_track(album, "gone", std::nullopt, false);
    const auto genre = insert("INSERT INTO genre (name, canonical_name) VALUES ('Jazz', 'jazz')");
    exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", track, genre);
    // The album has no artist row, so artist_id is null and the name comes from the album_artist
    // text.
    const auto base = R"({"id":)" + std::to_string(album);
    EXPECT_TRUE(Succeeds(h.call("get_album_detail", R"({"albumId":)" + std::to_string(album) + "}"),
                         base + R"(,"title":"Lost","artist_id":null,"artist_name":"Zed","year":null,)"
                                R"("track_count":0,"total_duration_ms":0,"artwork_path":null,"artwork_path_1x":null,)"
                                R"("artwork_path_2x":null,"label":null,"release_date":null,"genres":["Jazz"],)"
                                R"("tracks":[],"completeness":{"discs":[],"missing_discs":[]}})"));
}

TEST_F(AlbumDetailTest, TrackRecordCarriesEveryKeyInOrder) {
    const auto alice = insert("INSERT INTO artist (name, canonical_name) VALUES ('Alice', 'alice')");
    const auto bob = insert("INSERT INTO artist (name, canonical_name) VALUES ('Bob', 'bob')");
    // The artwork is given to the track alone. The album's own cover paths therefore stay null
    // while the track shows its picture.
    const auto own = seed_artwork("beef", "png");
    const auto album = insert(
        "INSERT INTO album (title, canonical_title, artist_id, year, release_date, deezer_id) VALUES"
        " ('Full', 'full', ?, 1999, '1999-05-01', 77)",
        alice);
    // The label is stored in the app database and found through the shared deezer_id, 77. The
    // row's expiry time is long past, and the label is shown all the same.
    auto done = state->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.execute("INSERT INTO metadata_album (deezer_id, title, label, fetched_at, expires_at)"
                         " VALUES (77, 'Full', 'Quiet Records', 1, 1)");
    });
    ASSERT_TRUE(done) << done.error().message;
    // Album and track differ on purpose in artist and year, 1999 against 1998, so a value taken
    // from the wrong row would show up in the answer.
    const auto track = insert(
        "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " primary_artist, track_number, disc_number, year, duration_ms, bitrate, sample_rate, channels, codec,"
        " added_at, bit_depth, musical_key, rating, artwork_id, track_total)"
        " VALUES (?, '/m/a.flac', 'h', 4242, 1, 'Song', ?, ?, 1, 1, 1998, 1500, 900, 44100, 2, 'FLAC', 77, 16,"
        " '  ', 200, ?, 3)",
        library, album, bob, own);
    // Position sets the order of both the joined names and the joined ids: Bob at 0, then Alice at
    // 1.
    exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0), (?, ?, 'feature', 1)",
         track, bob, track, alice);
    // The track's own musical_key is only spaces and counts as absent, so the analysed key 8A is
    // used.
    exec("INSERT INTO track_analysis (track_id, musical_key, analyzed_at) VALUES (?, '8A', 1)", track);
    std::filesystem::create_directories(artwork);
    // With only the large thumbnail on disk, the small one must be null; each size is looked up
    // separately.
    std::ofstream(artwork / "beef_2x.jpg") << "x";

    const auto dir = artwork.string();
    const auto id = [](std::int64_t v) { return std::to_string(v); };
    EXPECT_TRUE(Succeeds(
        h.call("get_album_detail", R"({"albumId":)" + id(album) + "}"),
        R"({"id":)" + id(album) + R"(,"title":"Full","artist_id":)" + id(alice) +
            R"(,"artist_name":"Alice","year":1999,"track_count":1,"total_duration_ms":1500,"artwork_path":null,)"
            R"("artwork_path_1x":null,"artwork_path_2x":null,"label":"Quiet Records","release_date":"1999-05-01",)"
            R"("genres":[],"tracks":[{"id":)" + id(track) + R"(,"title":"Song","artist_id":)" + id(bob) +
            R"(,"artist_name":"Bob, Alice","artist_ids":")" + id(bob) + "," + id(alice) +
            R"(","duration_ms":1500,"track_number":1,"disc_number":1,"artwork_path":")" + dir +
            R"(/beef.png","artwork_path_1x":null,"artwork_path_2x":")" + dir +
            R"(/beef_2x.jpg","file_path":"/m/a.flac","bit_depth":16,"sample_rate":44100,"codec":"FLAC",)"
            R"("year":1998,"bitrate":900,"channels":2,"musical_key":"8A","file_size":4242,"added_at":77,)"
            R"("rating":200}],"completeness":{"discs":[],"missing_discs":[]}})"));
}

TEST_F(AlbumDetailTest, UnknownAlbumsAndBadArgumentsFail) {
    EXPECT_TRUE(Fails(h.call("get_album_detail", R"({"albumId":424242})"), R"("album not found")"));
    EXPECT_FALSE(h.call("get_album_detail", "{}").ok);
    // A fractional id is rejected, not rounded to a whole number.
    EXPECT_FALSE(h.call("get_album_detail", R"({"albumId":1.5})").ok);
    // Done last because the first check needs an active profile to get as far as looking for the
    // album. From here on the missing profile is what gets reported.
    state::deactivate_profile(*state);
    EXPECT_TRUE(Fails(h.call("get_album_detail", R"({"albumId":1})"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
