// The artist picture picks through the command table: Deezer artist searches, a
// Deezer picture (which also links the artist to that Deezer artist), an image
// file, and clearing the choice; each success sends "artist:updated".
#include <gtest/gtest.h>

#include <fstream>

#include "artwork_fixture.hpp"

namespace larkspin::test {
namespace {

// These tests drive the commands against one artist made in SetUp and compare three things after a
// call: the artwork row the artist points to, the files in the artwork folder, and the
// "artist:updated" events. Failed picks are checked for what they leave alone as well as for their
// message.
class ArtistArtworkTest : public MetadataArtworkFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, because the insert below needs the profile it sets up. The
        // artist starts linked to Deezer id 1, so a pick that relinks (27) and one that does not
        // (still 1) can be told apart.
        MetadataArtworkFixture::SetUp();
        artist_id = run("INSERT INTO artist (name, canonical_name, deezer_id) VALUES ('Ann', 'ann', 1)");
    }
    std::string file_args(std::int64_t id, const fs::path& file) const {
        // json_text() supplies the quotes around the path as well as the escaping, so the literal
        // has none of its own after the colon.
        return R"({"artistId":)" + std::to_string(id) + R"(,"filePath":)" + json_text(file.string()) + "}";
    }
    std::string deezer_args(std::int64_t id, std::int64_t deezer_id) const {
        return R"({"artistId":)" + std::to_string(id) + R"(,"deezerArtistId":)" + std::to_string(deezer_id) + "}";
    }
    std::string id_args(std::int64_t id) const { return R"({"artistId":)" + std::to_string(id) + "}"; }
    // Folds hash, format, source and Deezer id into one string, such as "<hash>|jpg|deezer|27".
    // The inner join gives no row without artwork, and in SQL a NULL part makes the whole string
    // NULL, so this suits artists that have a deezer_id.
    std::optional<std::string> picture_of(std::int64_t id) {
        return value(
            "SELECT aw.hash || '|' || aw.format || '|' || aw.source || '|' || ar.deezer_id FROM artist ar"
            " JOIN artwork aw ON aw.id = ar.artwork_id WHERE ar.id = ?",
            id);
    }
    std::string updated(std::int64_t id) const { return "artist:updated " + std::to_string(id); }
    std::int64_t artist_id = 0;
};

TEST_F(ArtistArtworkTest, ASearchAnswersTheFirstTwentyHitsWithTheirBestPicture) {
    std::string hits;
    // 21 hits, one more than the command returns, so the cut after 20 can be seen.
    for (int i = 1; i <= 21; ++i) {
        if (i > 1) hits += ",";
        hits += R"({"id":)" + std::to_string(i) + R"(,"name":"N)" + std::to_string(i) + R"(")";
        // Only the first hit has a picture and a fan count; the others show that absent fields
        // become null.
        if (i == 1) hits += R"(,"picture_big":"https://c.example/big.jpg","nb_fan":42)";
        // Deezer's grey placeholder is no picture.
        if (i == 2) hits += R"(,"picture_xl":"https://e-cdns-images.dzcdn.net/images/artist//1000x1000-000000-80-0-0.jpg")";
        hits += "}";
    }
    deezer->plan(R"({"/search/artist": [{"json": {"data": [)" + hits + "]}}]}");
    const auto answer = h.call("search_artists_deezer", R"({"query":""})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_TRUE(answer.json.starts_with(R"([{"deezer_id":1,"name":"N1","picture_url":"https://c.example/big.jpg","nb_fan":42},)"
                                        R"({"deezer_id":2,"name":"N2","picture_url":null,"nb_fan":null},)"))
        << answer.json;
    // The list closes right after N20, which proves that the 21st hit was dropped.
    EXPECT_TRUE(answer.json.ends_with(R"({"deezer_id":20,"name":"N20","picture_url":null,"nb_fan":null}])")) << answer.json;
    // An empty query is not caught beforehand; it goes out as "q=".
    EXPECT_EQ(deezer->request_lines(), std::vector<std::string>{"GET /search/artist?q="});

    deezer->plan(R"({"/search/artist": [{"status": 500, "body": "{}"}]})");
    const auto failed = h.call("search_artists_deezer", R"({"query":"x"})");
    // Unlike the enrichment, a search that fails is reported to the caller. Only the start of the
    // message is compared, since the rest is the client's own wording.
    EXPECT_TRUE(!failed.ok && failed.json.starts_with(R"("deezer artist search failed: )")) << failed.json;
    offline::set_offline(true);
    // Offline is not a failure for the search: the answer is an empty list and the count below
    // stays at 2.
    EXPECT_TRUE(Succeeds(h.call("search_artists_deezer", R"({"query":"x"})"), "[]"));
    EXPECT_EQ(deezer->request_count(), 2U);
}

TEST_F(ArtistArtworkTest, ADeezerPictureIsStoredAsJpgAndRelinksTheArtist) {
    const auto png = picture("face.png", "green");
    // Artist 27 has only picture_medium, which is good enough for a picture pick. Artist 28 has no
    // picture field at all and 29 does not exist, one failure of each kind.
    deezer->plan(R"({"/artist/27": [{"json": {"id": 27, "name": "Ann", "picture_medium": ")" + picture_url("face.png") +
                 R"("}}], "/artist/28": [{"json": {"id": 28, "name": "Nobody"}}], "/artist/29": [{"status": 404, "body": "{}"}]})");
    ASSERT_TRUE(Succeeds(h.call("set_artist_artwork_from_deezer", deezer_args(artist_id, 27)), "null"));
    const std::string hash = b3sum_of(png);
    // The source is a PNG, yet its bytes are stored as they are under a .jpg name, and the row
    // says "jpg" too: a Deezer pick does not look at the format or convert it.
    EXPECT_EQ(read_text(artwork_dir() / (hash + ".jpg")), read_text(png));
    // The last field went from 1 to 27, so the pick replaced the artist's Deezer link as well as
    // the picture.
    EXPECT_EQ(picture_of(artist_id), hash + "|jpg|deezer|27");
    EXPECT_EQ(events(), std::vector<std::string>{updated(artist_id)});
    EXPECT_TRUE(wait_until([&] { return fs::exists(artwork_dir() / (hash + "_2x.jpg")); }));

    EXPECT_TRUE(Fails(h.call("set_artist_artwork_from_deezer", deezer_args(artist_id, 28)), R"("deezer artist has no picture")"));
    const auto missing = h.call("set_artist_artwork_from_deezer", deezer_args(artist_id, 29));
    EXPECT_TRUE(!missing.ok && missing.json.starts_with(R"("deezer get_artist failed: )")) << missing.json;
    // The same Deezer artist as in the successful pick, so only the missing artist row can make
    // this fail.
    EXPECT_TRUE(Fails(h.call("set_artist_artwork_from_deezer", deezer_args(99, 27)), R"("artist 99 not found")"));
    // events() gave up the one event above when it was read, so an empty list here means that the
    // three failed picks sent none.
    EXPECT_TRUE(events().empty());

    offline::set_offline(true);
    EXPECT_TRUE(Fails(h.call("set_artist_artwork_from_deezer", deezer_args(artist_id, 27)),
                      R"({"kind":"offline","message":"offline mode is enabled","params":{}})"));
    // Four online calls made one request each, for 27, 28, 29 and 27 again, so even the pick for
    // the unknown artist 99 asked Deezer. The offline call added none.
    EXPECT_EQ(deezer->request_count(), 4U);
}

TEST_F(ArtistArtworkTest, FilePicksShareOneFileAndRowAndClearingKeepsThem) {
    const auto png = picture("both.png");
    // The second artist has no Deezer id, so its picture is compared through artwork_id below and
    // not through picture_of().
    const auto second = run("INSERT INTO artist (name, canonical_name) VALUES ('Bo', 'bo')");
    ASSERT_TRUE(Succeeds(h.call("set_artist_artwork_from_file", file_args(artist_id, png)), "null"));
    ASSERT_TRUE(Succeeds(h.call("set_artist_artwork_from_file", file_args(second, png)), "null"));
    const std::string hash = b3sum_of(png);
    // A file pick keeps the file's own format, is marked "manual" and leaves the Deezer link at 1.
    EXPECT_EQ(picture_of(artist_id), hash + "|png|manual|1");
    // Both picks have the same content and so the same hash; the second one reuses the row the
    // first one made.
    EXPECT_EQ(count("SELECT count(*) FROM artwork"), 1);
    EXPECT_EQ(value("SELECT artwork_id FROM artist WHERE id = ?", second),
              value("SELECT artwork_id FROM artist WHERE id = ?", artist_id));
    EXPECT_EQ(events(), (std::vector<std::string>{updated(artist_id), updated(second)}));

    // Taken before three failing picks and compared after them, to show that none of them changes
    // the profile's database.
    const std::string before = profile_dump();
    EXPECT_TRUE(Fails(h.call("set_artist_artwork_from_file", file_args(99, picture("other.png", "white"))),
                      R"("artist 99 not found")"));
    // The image is written to the folder before the artist is looked up, so the file is there
    // although the pick failed and no row points to it.
    EXPECT_TRUE(fs::exists(artwork_dir() / (b3sum_of(image_root() / "other.png") + ".png")));
    // The name ends in .jpg but the content is plain text: the format is judged by the content,
    // not by the extension.
    const fs::path text = tmp.path() / "notes.jpg";
    std::ofstream(text) << "plain text";
    EXPECT_TRUE(Fails(h.call("set_artist_artwork_from_file", file_args(artist_id, text)),
                      R"x({"kind":"unsupported_image","message":"unsupported image format (expected jpg/png/webp)","params":{}})x"));
    const fs::path huge = tmp.path() / "huge.png";
    fs::copy_file(picture("small-huge.png"), huge);
    // 10 * 1024 * 1024 = 10485760 is the largest size allowed, and this is one byte more. The file
    // is a copy of a real PNG that has been lengthened, so its beginning is still a valid image
    // and the size is what gets refused.
    fs::resize_file(huge, 10'485'761);
    EXPECT_TRUE(Fails(h.call("set_artist_artwork_from_file", file_args(artist_id, huge)),
                      R"x({"kind":"file_too_large","message":"image too large (10485761 bytes, max 10485760)","params":{"max":"10.0 MB"}})x"));
    EXPECT_EQ(profile_dump(), before);
    EXPECT_TRUE(events().empty());

    // Twice: a link that is already NULL still matches the row.
    EXPECT_TRUE(Succeeds(h.call("clear_artist_artwork", id_args(artist_id)), "null"));
    EXPECT_TRUE(Succeeds(h.call("clear_artist_artwork", id_args(artist_id)), "null"));
    EXPECT_TRUE(Fails(h.call("clear_artist_artwork", id_args(99)), R"("artist 99 not found")"));
    // Clearing a second time changes nothing in the row but still counts as a success, so it sends
    // its event again.
    EXPECT_EQ(events(), (std::vector<std::string>{updated(artist_id), updated(artist_id)}));
    EXPECT_EQ(value("SELECT artwork_id FROM artist WHERE id = ?", artist_id), "NULL");
    // Clearing takes away the picture choice alone; the Deezer link stays.
    EXPECT_EQ(value("SELECT deezer_id FROM artist WHERE id = ?", artist_id), "1");
    // The second artist still points to this row and file, so clearing the first artist's choice
    // must not remove them.
    EXPECT_EQ(count("SELECT count(*) FROM artwork"), 1);
    EXPECT_TRUE(fs::exists(artwork_dir() / (hash + ".png")));
}

}  // namespace
}  // namespace larkspin::test
