// The artist backdrop commands through the command table: the candidates the
// shared artist cache lists, a candidate or an image file stored as the
// profile's own backdrop, and clearing the choice.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "artwork_fixture.hpp"
#include "support/counting_listener.hpp"
#include "support/network_namespace.hpp"
#include "app/commands/album/album_commands.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"

namespace larkspin::test {
namespace {

// The shared cache row of Deezer artist `deezer_id` with these candidates (a
// JSON text, or NULL).
void put_candidates(AppState& state, std::int64_t deezer_id, const std::optional<std::string>& urls) {
    // The row goes into the application database, not the profile's. Its expires_at of 2 is long
    // past, yet the getter still lists the candidates, so the age of the row does not hide them.
    auto done = state.app_pool().with_connection([&](db::SqliteConnection& c) {
        return c.execute(
            "INSERT INTO metadata_artist (deezer_id, name, fetched_at, expires_at, background_urls)"
            " VALUES (?, 'Ann', 1, 2, ?)",
            deezer_id, urls);
    });
    ASSERT_TRUE(done) << done.error().message;
}

std::string url_args(std::int64_t id, const std::string& url) {
    // json_text supplies the quotes and escapes around the URL, so none are written here.
    return R"({"artistId":)" + std::to_string(id) + R"(,"url":)" + json_text(url) + "}";
}

class BackdropTest : public MetadataArtworkFixture {
protected:
    void SetUp() override {
        MetadataArtworkFixture::SetUp();
        // Deezer id 5 is the link to the cache row that the tests write with
        // put_candidates(*state, 5, ...).
        artist_id = run("INSERT INTO artist (name, canonical_name, deezer_id) VALUES ('Ann', 'ann', 5)");
    }
    std::string id_args(std::int64_t id) const { return R"({"artistId":)" + std::to_string(id) + "}"; }
    std::string file_args(std::int64_t id, const fs::path& file) const {
        return R"({"artistId":)" + std::to_string(id) + R"(,"filePath":)" + json_text(file.string()) + "}";
    }
    std::optional<std::string> backdrop_of(std::int64_t id) {
        // The join goes through background_artwork_id, so an artist's ordinary picture in
        // artwork_id never shows up here. A stored PNG reads as "<hash>|png|manual".
        return value(
            "SELECT aw.hash || '|' || aw.format || '|' || aw.source FROM artist ar"
            " JOIN artwork aw ON aw.id = ar.background_artwork_id WHERE ar.id = ?",
            id);
    }
    Answer candidates(std::int64_t id) { return h.call("get_artist_backdrop_candidates", id_args(id)); }
    std::string updated() const { return "artist:updated " + std::to_string(artist_id); }
    std::int64_t artist_id = 0;
};

TEST_F(BackdropTest, CandidatesComeFromTheCacheRowOfTheArtistsDeezerId) {
    put_candidates(*state, 5, R"(["https://fan.example/a.jpg","https://fan.example/b.jpg"])");
    put_candidates(*state, 6, "[]");
    put_candidates(*state, 7, std::nullopt);
    // One element that is not a string spoils the whole list: the loop below expects no URLs for
    // id 8, not the one good URL.
    put_candidates(*state, 8, R"(["https://fan.example/a.jpg", 3])");
    put_candidates(*state, 9, "not json");
    EXPECT_TRUE(Succeeds(candidates(artist_id),
                         R"({"urls":["https://fan.example/a.jpg","https://fan.example/b.jpg"],"offline":false})"));
    const char* empty = R"({"urls":[],"offline":false})";
    // Ids 6 to 9 have a row without a usable list, and 10 has no row at all. All five give the
    // same empty answer instead of an error.
    for (const std::int64_t deezer_id : {6, 7, 8, 9, 10}) {
        const auto other = run("INSERT INTO artist (name, canonical_name, deezer_id) VALUES ('X', ?, ?)",
                               "x" + std::to_string(deezer_id), deezer_id);
        EXPECT_TRUE(Succeeds(candidates(other), empty)) << deezer_id;
    }
    const auto unlinked = run("INSERT INTO artist (name, canonical_name) VALUES ('Y', 'y')");
    EXPECT_TRUE(Succeeds(candidates(unlinked), empty));
    // No artist 99 exists. The getter answers with an empty list, whereas the set and clear
    // commands report such an id as not found.
    EXPECT_TRUE(Succeeds(candidates(99), empty));
    // The URL is listed for Deezer artist 5, but this artist has no Deezer id. A candidate counts
    // only for the artist it belongs to.
    EXPECT_TRUE(Fails(h.call("set_artist_background_from_url", url_args(unlinked, "https://fan.example/a.jpg")),
                      R"("not one of this artist's backdrop candidates")"));

    // Offline the getter answers without any database, even without a profile.
    offline::set_offline(true);
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(candidates(artist_id), R"({"urls":[],"offline":true})"));
}

TEST_F(BackdropTest, OnlyACandidateExactlyAsStoredIsFetchedAndStored) {
    const auto png = picture("wide.png", "navy");
    // This file is listed as a candidate below, so it passes the candidate check and is refused
    // only for its bytes.
    std::ofstream(image_root() / "page.html") << "<!doctype html>";
    const std::string good = picture_url("wide.png");
    put_candidates(*state, 5, R"([")" + good + R"(",")" + picture_url("page.html") + R"("])");

    // The comparison ignores nothing: a different case in the file name or an added slash already
    // makes it another URL.
    for (const std::string& near : {picture_url("WIDE.png"), good + "/", std::string("https://fan.example/other.jpg")})
        EXPECT_TRUE(Fails(h.call("set_artist_background_from_url", url_args(artist_id, near)),
                          R"("not one of this artist's backdrop candidates")"))
            << near;
    // The picture host's own request count is still zero, so the refusals came before any fetch.
    EXPECT_EQ(tool_output({"curl", "-s", images->base() + "/requests"}), "0");

    ASSERT_TRUE(Succeeds(h.call("set_artist_background_from_url", url_args(artist_id, good)), "null"));
    const std::string hash = b3sum_of(png);
    // The stored file is named by the BLAKE3 hash of its content and holds the downloaded bytes
    // unchanged.
    EXPECT_EQ(read_text(artwork_dir() / (hash + ".png")), read_text(png));
    EXPECT_EQ(backdrop_of(artist_id), hash + "|png|manual");
    EXPECT_FALSE(fs::exists(artwork_dir() / (hash + "_1x.jpg")));  // backdrops get no thumbnails
    EXPECT_EQ(events(), std::vector<std::string>{updated()});

    EXPECT_TRUE(Fails(h.call("set_artist_background_from_url", url_args(artist_id, picture_url("page.html"))),
                      R"({"kind":"unsupported_image","message":"unsupported image format","params":{}})"));
    offline::set_offline(true);
    // This URL was stored a moment ago, yet offline it is refused all the same: an earlier
    // download does not stand in for the fetch.
    EXPECT_TRUE(Fails(h.call("set_artist_background_from_url", url_args(artist_id, good)),
                      R"({"kind":"offline","message":"offline mode is enabled","params":{}})"));
    // The check of events() above took the earlier event out, so an empty list means that neither
    // refusal sent one.
    EXPECT_TRUE(events().empty());
}

TEST_F(BackdropTest, AFileOverTenMebibytesIsRefusedBeforeItIsRead) {
    // A real picture followed by zeros, which its decoder never reads.
    const auto sized = [&](const std::string& name, std::uintmax_t size) {
        const fs::path file = tmp.path() / name;
        fs::copy_file(picture("small-" + name), file);
        // Growing the file fills the new part with zero bytes, which gives an exact size while the
        // start stays a valid PNG.
        fs::resize_file(file, size);
        return file;
    };
    // The limit is 10 * 1024 * 1024 = 10485760 bytes, and this file is one byte over it.
    const auto over = sized("over.png", 10'485'761);
    EXPECT_TRUE(Fails(h.call("set_artist_background_from_file", file_args(artist_id, over)),
                      R"x({"kind":"file_too_large","message":"image too large (10485761 bytes, max 10485760)","params":{"max":"10.0 MB"}})x"));
    ::chmod(over.c_str(), 0);  // unreadable: the size alone refuses it
    EXPECT_TRUE(Fails(h.call("set_artist_background_from_file", file_args(artist_id, over)),
                      R"x({"kind":"file_too_large","message":"image too large (10485761 bytes, max 10485760)","params":{"max":"10.0 MB"}})x"));

    // A file of exactly the limit is still accepted, so the check must refuse only sizes above it.
    const auto exact = sized("exact.png", 10'485'760);
    ASSERT_TRUE(Succeeds(h.call("set_artist_background_from_file", file_args(artist_id, exact)), "null"));
    // The zeros are kept and hashed too: the file is stored as it is, not encoded again.
    EXPECT_EQ(fs::file_size(artwork_dir() / (b3sum_of(exact) + ".png")), 10'485'760U);
    EXPECT_EQ(events(), std::vector<std::string>{updated()});

    const auto gone = h.call("set_artist_background_from_file", file_args(artist_id, tmp.path() / "gone.png"));
    EXPECT_FALSE(gone.ok);
    const std::string before = profile_dump();
    // The picture itself is valid, so the unknown artist is the one reason to fail. The equal
    // dumps show that no artwork row is left behind for an artist that does not exist.
    EXPECT_TRUE(Fails(h.call("set_artist_background_from_file", file_args(99, picture("x.png"))), R"("artist 99 not found")"));
    EXPECT_EQ(profile_dump(), before);
    EXPECT_TRUE(events().empty());
}

TEST_F(BackdropTest, TheSameImageAsPictureAndBackdropIsOneRowAndClearingKeepsIt) {
    const auto png = picture("same.png", "yellow");
    ASSERT_TRUE(Succeeds(h.call("set_artist_artwork_from_file", file_args(artist_id, png)), "null"));
    ASSERT_TRUE(Succeeds(h.call("set_artist_background_from_file", file_args(artist_id, png)), "null"));
    // Both commands saw the same bytes and thus the same hash, so the second reuses the row of the
    // first.
    EXPECT_EQ(count("SELECT count(*) FROM artwork"), 1);
    // In SQL the comparison gives 1 only if both columns are set and equal; with either one NULL
    // the result would be NULL.
    EXPECT_EQ(value("SELECT artwork_id = background_artwork_id FROM artist WHERE id = ?", artist_id), "1");
    EXPECT_EQ(events(), (std::vector<std::string>{updated(), updated()}));

    offline::set_offline(true);  // the clear needs no network either
    EXPECT_TRUE(Succeeds(h.call("clear_artist_background", id_args(artist_id)), "null"));
    // Clearing a backdrop that is already gone succeeds as well and sends its own event. That
    // makes the two events expected below, while the unknown artist adds none.
    EXPECT_TRUE(Succeeds(h.call("clear_artist_background", id_args(artist_id)), "null"));
    EXPECT_TRUE(Fails(h.call("clear_artist_background", id_args(99)), R"("artist 99 not found")"));
    EXPECT_EQ(events(), (std::vector<std::string>{updated(), updated()}));
    EXPECT_EQ(value("SELECT background_artwork_id FROM artist WHERE id = ?", artist_id), "NULL");
    // The artist's picture still points at this row, so removing it or its file along with the
    // backdrop would break the picture.
    EXPECT_EQ(count("SELECT count(*) FROM artwork"), 1);
    EXPECT_TRUE(fs::exists(artwork_dir() / (b3sum_of(png) + ".png")));
}

// A candidate inside the local network is refused before any connection: run
// inside a network namespace where 10.0.0.1 is a local address with a listener.
TEST(BackdropGuard, ACandidateInTheLocalNetworkIsNeverAsked) {
    // The pattern must match the suite name of the fixture below, and the 1 matches the single
    // test it holds.
    expect_passed_in_network_namespace("BackdropInNamespace.*", 1);
}

// Built on the plain library fixture because MetadataArtworkFixture installs a network override
// that allows loopback, while this test needs the address check as it normally works.
class BackdropInNamespace : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        // Skipping returns before the base SetUp has run, so an ordinary run of the test program
        // changes no network settings.
        if (!inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
        ASSERT_EQ(std::system("ip link set lo up && ip addr add 10.0.0.1/8 dev lo"), 0);
        LibraryCommandsFixture::SetUp();
        commands::register_album_artwork_commands(h.table);
        commands::register_metadata_artwork_commands(h.table);
        commands::register_radio_artwork_commands(h.table);
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too, and then there is no base setup to
        // take down.
        if (inside_network_namespace()) LibraryCommandsFixture::TearDown();
    }
};

TEST_F(BackdropInNamespace, RefusedWithoutAConnection) {
    CountingListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string url = "http://10.0.0.1:" + std::to_string(listener.port()) + "/fan.jpg";
    const auto artist = run("INSERT INTO artist (name, canonical_name, deezer_id) VALUES ('Ann', 'ann', 5)");
    // The URL has to be a stored candidate, or the command would refuse it earlier with the
    // candidate message and never get to the address check.
    put_candidates(*state, 5, R"([")" + url + R"("])");
    EXPECT_TRUE(Fails(h.call("set_artist_background_from_url", url_args(artist, url)),
                      R"("refusing to fetch a non-public URL")"));
    // The error text alone could also follow an attempt to connect; the listener's count rules
    // that out.
    EXPECT_EQ(listener.take_connections(), 0);
    EXPECT_EQ(value("SELECT background_artwork_id FROM artist WHERE id = ?", artist), "NULL");
}

}  // namespace
}  // namespace larkspin::test
