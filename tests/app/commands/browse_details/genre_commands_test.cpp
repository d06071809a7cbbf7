// The genre view's commands through the command table on a real profile
// database, with cover images written to disk and thumbnails made by the real
// thumbnail job.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "details_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

// Genres, their track links and image files are prepared here, while covers are set through the
// command itself. The tests can then compare its answer with the rows and files it leaves behind.
class GenreCommandsTest : public BrowseDetailsTest {
protected:
    // The name is bound twice, once as it is and once lowered by SQLite for the canonical name.
    // Without art the artwork_id is stored as NULL, a genre with no cover.
    std::int64_t genre(const std::string& name, std::optional<std::int64_t> art = std::nullopt) {
        return insert("INSERT INTO genre (name, canonical_name, artwork_id) VALUES (?, lower(?), ?)", name, name, art);
    }
    void tag(std::int64_t track_id, std::int64_t genre_id) {
        exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", track_id, genre_id);
    }
    // A std::string carries its length, so zero bytes and bytes that are not text reach the file
    // unchanged. The file lies outside the artwork directory, which makes it a distinct source for
    // the copy stored there.
    fs::path write_bytes(const std::string& name, const std::string& bytes) {
        const fs::path file = files.path() / name;
        write_file(file, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return file;
    }
    // Returns the answer unchecked, so the same helper serves tests that expect success and tests
    // that expect a refusal.
    Answer set_cover(std::int64_t genre_id, const fs::path& file) {
        return h.call("set_genre_artwork_from_file",
                      R"({"genreId":)" + s(genre_id) + R"(,"filePath":)" + quoted(file.string()) + "}");
    }
    TempDir files;
};

TEST_F(GenreCommandsTest, ListCountsAvailableTracksPerLibraryWithCoverFlags) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto cover = artwork("c0ffee", "png");
    touch_artwork_file("c0ffee_1x.jpg");
    touch_artwork_file("c0ffee_2x.jpg");
    const auto rock = genre("Rock");
    const auto ambient = genre("ambient", cover);
    const auto gone = genre("Gone");
    const auto r1 = track({.title = "r1"});
    const auto r2 = track({.library_id = other, .title = "r2"});
    const auto a1 = track({.title = "a1"});
    tag(r1, rock);
    tag(r2, rock);
    tag(a1, ambient);
    // The only track of Gone is unavailable, so the genre is missing from the list below although
    // its row and its link exist.
    tag(track({.title = "g1", .available = false}), gone);

    const std::string base = quoted(artwork_dir().string());
    // "ambient" comes before "Rock" although it was inserted later and a byte comparison would put
    // capitals first, so names are ordered without regard to case. The thumbnails are .jpg files
    // even though the cover is a PNG.
    const std::string ambient_item = R"({"id":)" + s(ambient) +
                                     R"(,"name":"ambient","track_count":1,"artwork_hash":"c0ffee",)"
                                     R"("artwork_format":"png","artwork_has_1x":true,"artwork_has_2x":true})";
    EXPECT_EQ(ok_text("list_genres"), R"({"artwork_base":)" + base + R"(,"items":[)" + ambient_item + R"(,{"id":)" +
                                          s(rock) +
                                          R"(,"name":"Rock","track_count":2,"artwork_hash":null,"artwork_format":null,)"
                                          R"("artwork_has_1x":false,"artwork_has_2x":false}]})");
    // With the filter Rock drops from two tracks to the one in the other library. The genre
    // "ambient" has no track there and disappears instead of showing 0.
    EXPECT_EQ(ok_text("list_genres", R"({"libraryId":)" + s(other) + "}"),
              R"({"artwork_base":)" + base + R"(,"items":[{"id":)" + s(rock) +
                  R"(,"name":"Rock","track_count":1,"artwork_hash":null,"artwork_format":null,)"
                  R"("artwork_has_1x":false,"artwork_has_2x":false}]})");
}

TEST_F(GenreCommandsTest, DetailTracksInArtistAlbumOrderWithTheirArtworkPaths) {
    // Zed is created before Abba, and the second track before the first, so an answer in id order
    // would fail the comparison of titles.
    const auto zed = artist("Zed");
    const auto abba = artist("Abba");
    const auto album_art = artwork("a1b2", "jpg");
    touch_artwork_file("a1b2_2x.jpg");
    const auto zed_album = album("Zulu", zed, album_art);
    const auto rock = genre("Rock");
    const auto second = track({.title = "second", .album_id = zed_album, .artist_id = zed, .disc_number = 1,
                               .track_number = 2, .year = 2001, .rating = 40, .duration_ms = 1000, .added_at = 5,
                               .file_path = "/m/z2.flac", .codec = "FLAC", .sample_rate = 44100, .bit_depth = 16});
    const auto first = track({.title = "first", .album_id = zed_album, .artist_id = zed, .disc_number = 1,
                              .track_number = 1, .duration_ms = 2000});
    const auto early = track({.title = "by abba", .artist_id = abba, .duration_ms = 300});
    const auto hidden = track({.title = "hidden", .artist_id = abba, .available = false});
    for (auto t : {second, first, early, hidden}) tag(t, rock);

    const auto detail = ok_json("get_genre_detail", R"({"genreId":)" + s(rock) + "}");
    // Artists come first, Abba before Zed, then the track number within the album Zulu. The
    // unavailable track is tagged as well but does not appear.
    EXPECT_EQ(titles(detail["tracks"]), (std::vector<std::string>{"by abba", "first", "second"}));
    EXPECT_EQ(detail["track_count"], 3);
    // The sum of the listed tracks: 300 + 2000 + 1000 = 3300.
    EXPECT_EQ(detail["total_duration_ms"], 3300);
    // No cover of its own: the tracks' covers never stand in.
    EXPECT_TRUE(detail["artwork_path"].is_null());
    EXPECT_TRUE(detail["artwork_path_1x"].is_null());

    // One track in full, keys in the detail form's order.
    const std::string dir = artwork_dir().string();
    // The text is fetched again unparsed, because lookups by key would not notice a change in the
    // order of the keys.
    const auto raw = ok_text("get_genre_detail", R"({"genreId":)" + s(rock) + "}");
    // The track has no cover of its own, so its paths come from the album's cover. Only the _2x
    // file was created, so artwork_path_1x is null. Values never written, such as the bitrate, are
    // null too and keep their keys.
    const std::string expected_second =
        R"({"id":)" + s(second) + R"(,"library_id":)" + s(library) + R"(,"title":"second","album_id":)" +
        s(zed_album) + R"(,"album_title":"Zulu","artist_id":)" + s(zed) + R"(,"artist_name":"Zed","artist_ids":")" +
        s(zed) +
        R"(","duration_ms":1000,"track_number":2,"disc_number":1,"year":2001,"bitrate":null,"sample_rate":44100,)"
        R"("channels":null,"bit_depth":16,"codec":"FLAC","musical_key":null,"file_path":"/m/z2.flac",)"
        R"("file_size":1000,"added_at":5,"artwork_path":)" +
        quoted(dir + "/a1b2.jpg") + R"(,"artwork_path_1x":null,"artwork_path_2x":)" + quoted(dir + "/a1b2_2x.jpg") +
        R"(,"rating":40}]})";
    // "second" is the last track in order, so its full text, followed by the brackets that close
    // the list and the object, must end the answer.
    EXPECT_TRUE(raw.ends_with(expected_second)) << raw;
    EXPECT_TRUE(raw.starts_with(R"({"id":)" + s(rock) + R"(,"name":"Rock","track_count":3,"total_duration_ms":3300,)"
                                R"("artwork_path":null,"artwork_path_1x":null,"artwork_path_2x":null,"tracks":[)"))
        << raw;
}

TEST_F(GenreCommandsTest, DetailOfAnEmptyOrUnknownGenre) {
    const auto gone = genre("Gone");
    // A genre whose tracks are all unavailable still has a detail, with zero totals and an empty
    // list. Only an id without a genre row is refused.
    tag(track({.title = "gone", .available = false}), gone);
    EXPECT_TRUE(Succeeds(h.call("get_genre_detail", R"({"genreId":)" + s(gone) + "}"),
                         R"({"id":)" + s(gone) + R"(,"name":"Gone","track_count":0,"total_duration_ms":0,)"
                         R"("artwork_path":null,"artwork_path_1x":null,"artwork_path_2x":null,"tracks":[]})"));
    EXPECT_TRUE(Fails(h.call("get_genre_detail", R"({"genreId":999})"), R"("genre not found")"));
}

TEST_F(GenreCommandsTest, CoverFromFileIsStoredByContentAndThumbnailed) {
    const auto rock = genre("Rock");
    // A PNG under a ".jpg" name is stored as what it is.
    const auto file = write_bytes("cover.jpg", solid_png(300, 200, {200, 10, 10}));
    const std::string hash = b3sum_of(file);
    // The digest names the stored file and its thumbnails, so the test stops here if the tool gave
    // no full 64-digit hash; the paths built from it below would mean nothing.
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_TRUE(Succeeds(set_cover(rock, file), "null"));

    const fs::path stored = artwork_dir() / (hash + ".png");
    // The stored file is a byte for byte copy, not a newly encoded image, and its extension
    // follows the content instead of the name it came with.
    EXPECT_EQ(read_file(stored), read_file(file));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artwork WHERE hash = ? AND format = 'png' AND source = 'manual'", hash), 1);
    // The comparison inside the query gives 1 only when the genre points at this artwork row. If
    // artwork_id were still NULL, the result would be NULL and the check would fail.
    EXPECT_EQ(integer("SELECT g.artwork_id = a.id FROM genre g, artwork a WHERE g.id = ? AND a.hash = ?", rock, hash),
              1);
    // The thumbnails are made in the background, after the answer.
    ASSERT_TRUE(wait_until([&] {
        return fs::exists(artwork_dir() / (hash + "_1x.jpg")) && fs::exists(artwork_dir() / (hash + "_2x.jpg"));
    }));
    // This read has to come after the wait, since a thumbnail's path is given only when its file
    // exists.
    const auto detail = ok_json("get_genre_detail", R"({"genreId":)" + s(rock) + "}");
    EXPECT_EQ(detail["artwork_path"], stored.string());
    EXPECT_EQ(detail["artwork_path_1x"], (artwork_dir() / (hash + "_1x.jpg")).string());
    EXPECT_EQ(detail["artwork_path_2x"], (artwork_dir() / (hash + "_2x.jpg")).string());

    // The same image again: the file is not rewritten and the row is reused.
    struct stat before {};
    ASSERT_EQ(::stat(stored.c_str(), &before), 0);
    const auto pop = genre("Pop");
    EXPECT_TRUE(Succeeds(set_cover(pop, file), "null"));
    struct stat after {};
    ASSERT_EQ(::stat(stored.c_str(), &after), 0);
    // An unchanged inode number shows that the stored file was not replaced by a new one under the
    // same name.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artwork"), 1);
    // Both genres have a cover by now, and a single distinct id means that they share one artwork
    // row.
    EXPECT_EQ(integer("SELECT COUNT(DISTINCT artwork_id) FROM genre WHERE artwork_id IS NOT NULL"), 1);
}

TEST_F(GenreCommandsTest, CoverFileRefusals) {
    const auto rock = genre("Rock");
    const std::string jpeg_magic = "\xFF\xD8\xFF";
    // Ten times 1024 * 1024 bytes. The messages use the same unit, rounded to one decimal, so a
    // file one byte over the limit is also reported as 10.0 MB.
    const std::size_t limit = 10'485'760;
    // The raw string needs its own delimiter: the message contains a closing parenthesis right
    // before a quote, which would end a plain raw string early.
    const std::string too_large =
        R"J({"kind":"file_too_large","message":"file too large: 10.0 MB (max 10.0 MB)","params":{"max":"10.0 MB"}})J";
    const std::string unsupported =
        R"J({"kind":"unsupported_image","message":"unsupported image format (expected jpg/png/webp)","params":{}})J";
    struct Case {
        std::string name;
        std::string bytes;
        std::string answer;
    };
    // The first case is the three leading bytes plus filler, exactly limit + 1 bytes long. The
    // second breaks both rules and gets the size message, so size is judged before format. The
    // last has only two of the three bytes that mark a JPEG.
    const std::vector<Case> cases = {
        {"over.jpg", jpeg_magic + std::string(limit + 1 - 3, 'x'), too_large},
        {"big.bmp", std::string("BM") + std::string(20 * 1024 * 1024, 'x'),
         R"J({"kind":"file_too_large","message":"file too large: 20.0 MB (max 10.0 MB)","params":{"max":"10.0 MB"}})J"},
        {"tiny.gif", tiny_gif(), unsupported},
        {"empty.png", "", unsupported},
        {"short.jpg", "\xFF\xD8", unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Fails(set_cover(rock, write_bytes(c.name, c.bytes)), c.answer));
    }
    // The path does not exist, and the answer carries the system's own error text and number.
    EXPECT_TRUE(Fails(set_cover(rock, files.path() / "missing.png"),
                      R"J("io error: No such file or directory (os error 2)")J"));
    // None of the refusals above may leave an artwork row behind or change the genre.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artwork"), 0);
    EXPECT_FALSE(integer("SELECT artwork_id FROM genre WHERE id = ?", rock).has_value());

    // Exactly the limit is taken: a picture and zeros after its end, which its decoder never reads.
    const std::string png = solid_png(8, 8, {1, 2, 3});
    const auto at_limit = write_bytes("limit.png", png + std::string(limit - png.size(), '\0'));
    EXPECT_TRUE(Succeeds(set_cover(rock, at_limit), "null"));
    // The zeros are part of the content: they count towards the hash that names the file, and the
    // stored copy keeps the full length.
    EXPECT_EQ(fs::file_size(artwork_dir() / (b3sum_of(at_limit) + ".png")), limit);
}

TEST_F(GenreCommandsTest, UnknownGenreKeepsNoArtworkRow) {
    const auto file = write_bytes("c.png", solid_png(8, 8, {1, 2, 3}));
    // The image itself is acceptable, so the unknown genre id is the only reason for the refusal.
    EXPECT_TRUE(Fails(set_cover(777, file), R"("genre 777 not found")"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artwork"), 0);
    const std::string hash = b3sum_of(file);
    EXPECT_TRUE(fs::exists(artwork_dir() / (hash + ".png")));  // the file stays
    // Its thumbnails are still made; wait for them so the job ends within the test.
    EXPECT_TRUE(wait_until([&] { return fs::exists(artwork_dir() / (hash + "_2x.jpg")); }));
}

TEST_F(GenreCommandsTest, ClearingACover) {
    const auto cover = artwork("feed", "jpg");
    const auto rock = genre("Rock", cover);
    const auto bare = genre("Bare");
    EXPECT_TRUE(Succeeds(h.call("clear_genre_artwork", R"({"genreId":)" + s(rock) + "}"), "null"));
    EXPECT_FALSE(integer("SELECT artwork_id FROM genre WHERE id = ?", rock).has_value());
    // Clearing removes only the genre's link. The artwork row stays, since one row can serve
    // several genres.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM artwork WHERE id = ?", cover), 1);
    // Clearing a genre without a cover succeeds as well, so the command can be repeated; only an
    // unknown id is an error.
    EXPECT_TRUE(Succeeds(h.call("clear_genre_artwork", R"({"genreId":)" + s(bare) + "}"), "null"));
    EXPECT_TRUE(Fails(h.call("clear_genre_artwork", R"({"genreId":5})"), R"("genre 5 not found")"));
}

TEST_F(GenreCommandsTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    // Neither genre 1 nor the image file exists, yet the answer names the missing profile, so that
    // check comes before any lookup.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"list_genres", "{}"},
             {"get_genre_detail", R"({"genreId":1})"},
             {"set_genre_artwork_from_file", R"({"genreId":1,"filePath":"/nowhere.png"})"},
             {"clear_genre_artwork", R"({"genreId":1})"}}) {
        EXPECT_TRUE(Fails(h.call(name, args), R"("no profile is currently active")")) << name;
    }
}

}  // namespace
}  // namespace larkspin::test
