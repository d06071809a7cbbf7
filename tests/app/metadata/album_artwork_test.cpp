// The album cover picks through the command table: Deezer searches, a Deezer
// cover and an image file stored as the album's cover, and the radio cover
// address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "artwork_fixture.hpp"
#include "support/counting_listener.hpp"
#include "support/network_namespace.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

// Drives the album artwork commands against planned Deezer answers and local picture files, then
// checks the files in the artwork folder and the rows that link them to albums. SetUp adds one
// album, file_args() and deezer_args() build the commands' JSON, and link_of() reads back which
// picture an album has and where it came from. Stored files are named by their BLAKE3 hash, so
// expected names are computed from the source pictures. One suite derived from this fixture runs
// only inside a separate network namespace.
class AlbumArtworkTest : public MetadataArtworkFixture {
protected:
    void SetUp() override {
        MetadataArtworkFixture::SetUp();
        // The Deezer id 77 is there to be checked later: picking another album's cover must not
        // replace it.
        album_id = run("INSERT INTO album (title, canonical_title, deezer_id) VALUES ('Blue', 'blue', 77)");
    }
    std::string file_args(std::int64_t id, const fs::path& file) const {
        // The path is encoded as JSON text, while the id goes in as a bare number.
        return R"({"albumId":)" + std::to_string(id) + R"(,"filePath":)" + json_text(file.string()) + "}";
    }
    std::string deezer_args(std::int64_t id, std::int64_t deezer_id) const {
        return R"({"albumId":)" + std::to_string(id) + R"(,"deezerAlbumId":)" + std::to_string(deezer_id) + "}";
    }
    // hash|format|source of the album's artwork, and its artwork_source.
    std::optional<std::string> link_of(std::int64_t id) {
        // The inner join gives no row for an album without artwork, so an empty result means that
        // nothing is linked.
        return value(
            "SELECT aw.hash || '|' || aw.format || '|' || aw.source || '|' || al.artwork_source FROM album al"
            " JOIN artwork aw ON aw.id = al.artwork_id WHERE al.id = ?",
            id);
    }
    std::int64_t album_id = 0;
};

TEST_F(AlbumArtworkTest, ASearchAnswersTheFirstTwentyHitsInDeezersOrder) {
    std::string hits;
    // Five hits more than the limit of twenty. The first three differ in their covers: hit 1 has
    // two sizes and cover_xl wins, hit 2 has only cover_big and answers null, hit 3 falls back to
    // cover_medium. A missing artist becomes empty text.
    for (int i = 1; i <= 25; ++i) {
        if (i > 1) hits += ",";
        hits += R"({"id":)" + std::to_string(i) + R"(,"title":"T)" + std::to_string(i) + R"(")";
        if (i == 1) hits += R"(,"cover_xl":"https://c.example/xl.jpg","cover_medium":"https://c.example/m.jpg")";
        if (i == 2) hits += R"(,"cover_big":"https://c.example/big.jpg","artist":{"name":"Ann"})";
        if (i == 3) hits += R"(,"cover_medium":"https://c.example/m3.jpg","artist":{"name":"Bo"})";
        hits += "}";
    }
    deezer->plan(R"({"/search/album": [{"json": {"data": [)" + hits + "]}}]}");
    const auto answer = h.call("search_albums_deezer", R"({"query":" Blue  "})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_TRUE(answer.json.starts_with(
        R"([{"deezer_id":1,"title":"T1","artist":"","cover_url":"https://c.example/xl.jpg"},)"
        R"({"deezer_id":2,"title":"T2","artist":"Ann","cover_url":null},)"
        R"({"deezer_id":3,"title":"T3","artist":"Bo","cover_url":"https://c.example/m3.jpg"},)"))
        << answer.json;
    EXPECT_TRUE(answer.json.ends_with(R"({"deezer_id":20,"title":"T20","artist":"","cover_url":null}])")) << answer.json;
    // The query is sent as typed: the leading space and both trailing ones arrive as plus signs.
    EXPECT_EQ(deezer->request_lines(), std::vector<std::string>{"GET /search/album?q=+Blue++"});

    deezer->plan(R"({"/search/album": [{"status": 500, "body": "{}"}]})");
    const auto failed = h.call("search_albums_deezer", R"({"query":"x"})");
    EXPECT_FALSE(failed.ok);
    // Only the start is compared; the rest of the message comes from the failed request.
    EXPECT_TRUE(failed.json.starts_with(R"("deezer search failed: )")) << failed.json;
}

TEST_F(AlbumArtworkTest, ADeezerCoverIsStoredAsJpgWhateverItsBytes) {
    const auto png = picture("medium.png");
    // Album 302127 offers a PNG as its medium cover and must use it over the small one. Album 5
    // has only the small size, which counts as having no cover.
    deezer->plan(R"({"/album/302127": [{"json": {"id": 302127, "title": "Discovery", "cover_small": "https://c.example/s.jpg", "cover_medium": ")" +
                 picture_url("medium.png") + R"("}}], "/album/5": [{"json": {"id": 5, "title": "Bare", "cover_small": "https://c.example/s.jpg"}}]})");
    ASSERT_TRUE(Succeeds(h.call("set_album_artwork_from_deezer", deezer_args(album_id, 302127)), "null"));
    const std::string hash = b3sum_of(png);
    // The PNG bytes are stored unchanged; only the extension and the format column say jpg.
    EXPECT_EQ(read_text(artwork_dir() / (hash + ".jpg")), read_text(png));
    EXPECT_EQ(link_of(album_id), hash + "|jpg|deezer|deezer");
    EXPECT_EQ(value("SELECT deezer_id FROM album WHERE id = ?", album_id), "77");
    // Both thumbnails are written before the folder goes, so no background write
    // races its removal.
    EXPECT_TRUE(wait_until([&] {
        return fs::exists(artwork_dir() / (hash + "_1x.jpg")) && fs::exists(artwork_dir() / (hash + "_2x.jpg"));
    }));
    EXPECT_TRUE(events().empty());

    // Even a pick that ends in an error creates the artwork folder again, which the check after
    // the call shows.
    fs::remove_all(artwork_dir());
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_deezer", deezer_args(album_id, 5)), R"("deezer album has no cover")"));
    EXPECT_TRUE(fs::is_directory(artwork_dir()));

    deezer->plan(R"({"/album/6": [{"status": 404, "body": "{}"}]})");
    const auto missing = h.call("set_album_artwork_from_deezer", deezer_args(album_id, 6));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.json.starts_with(R"("deezer get_album failed: )")) << missing.json;
}

TEST(AlbumArtworkNamespace, APrivateCoverAddressIsRefusedInsideTheTestsOwnNetwork) {
    // Starts the suite below in a network namespace of its own; in an ordinary run that suite
    // skips itself.
    expect_passed_in_network_namespace("AlbumArtworkInNamespace.*", 1);
}

// Inside a network namespace of its own, where 10.0.0.1 is a listener of the
// test: a guard that failed would connect there, never to the network.
class AlbumArtworkInNamespace : public AlbumArtworkTest {
protected:
    void SetUp() override {
        // The skip returns before the base SetUp, so nothing of the fixture is built outside the
        // namespace.
        if (!inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
        // A new network namespace starts with its loopback interface down and without this
        // address, so both are arranged before anything listens or connects.
        ASSERT_EQ(std::system("ip link set lo up && ip addr add 10.0.0.1/8 dev lo"), 0);
        AlbumArtworkTest::SetUp();
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp as well, and the base version would then
        // clean up a fixture that was never set up.
        if (inside_network_namespace()) AlbumArtworkTest::TearDown();
    }
};

TEST_F(AlbumArtworkInNamespace, TheDownloadRefusesALocalNetworkCoverWithoutAConnection) {
    CountingListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string cover = "http://10.0.0.1:" + std::to_string(listener.port()) + "/c.jpg";
    // The address is public in form but local in fact: it reaches the command through Deezer's
    // answer, not from the caller.
    deezer->plan(R"({"/album/8": [{"json": {"id": 8, "title": "Near", "cover_xl": ")" + cover + R"("}}]})");
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_deezer", deezer_args(album_id, 8)),
                      R"("refusing to fetch a non-public URL")"));
    // Zero connections show that the refusal came before any attempt to connect, and not from a
    // download that failed.
    EXPECT_EQ(listener.take_connections(), 0);
    EXPECT_FALSE(link_of(album_id));
}

TEST_F(AlbumArtworkTest, FilePicksKeepTheirFormatAndShareOneRow) {
    const auto png = picture("front.png");
    const auto second = run("INSERT INTO album (title, canonical_title) VALUES ('Red', 'red')");
    // The picture's row exists before either pick, with the source "folder", so both picks have to
    // find it by hash and reuse it.
    run("INSERT INTO artwork (hash, format, source, created_at) VALUES (?, 'png', 'folder', 1)", b3sum_of(png));
    ASSERT_TRUE(Succeeds(h.call("set_album_artwork_from_file", file_args(album_id, png)), "null"));
    ASSERT_TRUE(Succeeds(h.call("set_album_artwork_from_file", file_args(second, png)), "null"));
    const std::string hash = b3sum_of(png);
    EXPECT_EQ(read_text(artwork_dir() / (hash + ".png")), read_text(png));
    // The row keeps the source of its first insert; each album its own link source.
    EXPECT_EQ(link_of(album_id), hash + "|png|folder|manual");
    EXPECT_EQ(link_of(second), hash + "|png|folder|manual");
    // Three uses of the same picture, the seeded row and two picks, still leave one row.
    EXPECT_EQ(count("SELECT count(*) FROM artwork"), 1);

    // The content names the format, not the file's name; a signature alone is no picture.
    const fs::path jpeg = tmp.path() / "cover.bin";
    fs::copy_file(picture("cover.jpg"), jpeg);
    ASSERT_TRUE(Succeeds(h.call("set_album_artwork_from_file", file_args(album_id, jpeg)), "null"));
    EXPECT_TRUE(fs::exists(artwork_dir() / (b3sum_of(jpeg) + ".jpg")));
    // This hash is new, so the row is created by the pick itself and its source is "manual". The
    // album moves from the PNG to this picture.
    EXPECT_EQ(link_of(album_id), b3sum_of(jpeg) + "|jpg|manual|manual");
    const fs::path three = tmp.path() / "three.bin";
    // Enough to be taken for a JPEG but not to be decoded, so the error speaks of an unreadable
    // picture, not of an unsupported format as for plain text.
    std::ofstream(three, std::ios::binary) << "\xFF\xD8\xFF";
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_file", file_args(album_id, three)),
                      R"x({"kind":"unsupported_image","message":"unusable picture: unreadable picture: VipsJpeg: Premature end of input file","params":{}})x"));
    EXPECT_FALSE(fs::exists(artwork_dir() / (b3sum_of(three) + ".jpg")));

    // A large file is stored whole.
    const fs::path big = tmp.path() / "big.png";
    // ImageMagick's plasma noise compresses badly, which brings the PNG above 200000 bytes; the
    // size check after it guards that assumption.
    ASSERT_EQ(std::system(("convert -size 900x900 plasma:fractal '" + big.string() + "' 2>/dev/null").c_str()), 0);
    ASSERT_GT(fs::file_size(big), 200'000U);
    ASSERT_TRUE(Succeeds(h.call("set_album_artwork_from_file", file_args(second, big)), "null"));
    EXPECT_EQ(read_text(artwork_dir() / (b3sum_of(big) + ".png")), read_text(big));
}

TEST_F(AlbumArtworkTest, RefusedFilePicksLeaveTheDatabaseAsItWas) {
    const auto png = picture("lost.png");
    const std::string before = profile_dump();
    // Two empty dumps would be equal as well, so the later comparisons would prove nothing without
    // this check.
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_file", file_args(99, png)), R"("album 99 not found")"));
    // The picture is stored before the album is looked up, so an unknown album leaves the file
    // behind while the database stays unchanged.
    EXPECT_TRUE(fs::exists(artwork_dir() / (b3sum_of(png) + ".png")));
    EXPECT_EQ(profile_dump(), before);

    const fs::path text = tmp.path() / "notes.jpg";
    // The name promises a JPEG, but the content decides.
    std::ofstream(text) << "plain text, not a picture";
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_file", file_args(album_id, text)),
                      R"x({"kind":"unsupported_image","message":"unsupported image format (expected jpg/png/webp)","params":{}})x"));
    // A picked file is held whole in memory: past the backdrop's 10 MiB it is refused unread.
    const fs::path huge = tmp.path() / "huge.png";
    fs::copy_file(picture("small-huge.png"), huge);
    // One byte over the limit: 10 * 1024 * 1024 = 10485760. The file still begins as a real PNG,
    // so only its size can be the reason for the refusal.
    fs::resize_file(huge, 10'485'761);
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_file", file_args(album_id, huge)),
                      R"x({"kind":"file_too_large","message":"image too large (10485761 bytes, max 10485760)","params":{"max":"10.0 MB"}})x"));
    const auto gone = h.call("set_album_artwork_from_file", file_args(album_id, tmp.path() / "gone.png"));
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(profile_dump(), before);
}

TEST_F(AlbumArtworkTest, OfflineNothingIsSentAndFilePicksStillWork) {
    offline::set_offline(true);
    // Offline mode shows in three ways: the search answers an empty list, the radio cover answers
    // null, and only the explicit cover pick reports an error.
    EXPECT_TRUE(Succeeds(h.call("search_albums_deezer", R"({"query":"Blue"})"), "[]"));
    EXPECT_TRUE(Succeeds(h.call("fetch_radio_artwork", R"({"artist":"Ann","title":"Song"})"), "null"));
    EXPECT_TRUE(Fails(h.call("set_album_artwork_from_deezer", deezer_args(album_id, 1)),
                      R"({"kind":"offline","message":"offline mode is enabled","params":{}})"));
    EXPECT_TRUE(!fs::exists(artwork_dir()) || fs::is_empty(artwork_dir()));
    EXPECT_TRUE(Succeeds(h.call("set_album_artwork_from_file", file_args(album_id, picture("o.png"))), "null"));
    // Checked last, so that it covers all four commands above.
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(AlbumArtworkTest, TheRadioCoverIsTheFirstHitAlbumWithACover) {
    // The three planned answers are used up one per call. In the first, hit 1 has no album and hit
    // 2 only a small cover, so hit 4 is taken; hit 6 has a larger cover but comes later.
    deezer->plan(R"({"/search/track": [{"json": {"data": [
        {"id": 1, "title": "Song"},
        {"id": 2, "title": "Song", "album": {"id": 3, "title": "A", "cover_small": "https://c.example/s.jpg"}},
        {"id": 4, "title": "Song", "album": {"id": 5, "title": "B", "cover_big": "https://c.example/big.jpg"}},
        {"id": 6, "title": "Song", "album": {"id": 7, "title": "C", "cover_xl": "https://c.example/xl.jpg"}}]}},
        {"json": {"data": [{"id": 1, "title": "Song"}]}},
        {"status": 500, "body": "{}"}]})");
    const std::string args = R"({"artist":"Ann ","title":"Song"})";
    EXPECT_TRUE(Succeeds(h.call("fetch_radio_artwork", args), R"("https://c.example/big.jpg")"));
    EXPECT_TRUE(Succeeds(h.call("fetch_radio_artwork", args), "null"));
    // The server error gives the same null as a search without a cover, so the caller cannot tell
    // them apart.
    EXPECT_TRUE(Succeeds(h.call("fetch_radio_artwork", args), "null"));
    // Artist and title are joined by a space and not trimmed: "Ann " and "Song" give two plus
    // signs.
    EXPECT_EQ(deezer->request_lines().front(), "GET /search/track?q=Ann++Song");
    // The picture server counted no request, so the command answers the address without
    // downloading the cover.
    EXPECT_EQ(tool_output({"curl", "-s", images->base() + "/requests"}), "0");
}

// A failed track search answers no cover and logs the error's diagnostic form,
// not the sentence a user sees.
TEST_F(AlbumArtworkTest, AFailedRadioCoverSearchIsLoggedInItsDiagnosticForm) {
    auto& log = LogCapture::instance();
    deezer->plan(R"({"/search/track": [{"status": 429, "json": {}}]})");
    EXPECT_TRUE(Succeeds(h.call("fetch_radio_artwork", R"({"artist":"Ann","title":"Song"})"), "null"));
    const std::string searched = log.last_line_with("Deezer search_track failed");
    EXPECT_NE(searched.find("err=RateLimited"), std::string::npos) << searched;
}

}  // namespace
}  // namespace larkspin::test
