/*
 * Runs the local artist image rescan against a test database and temporary folders. A test first
 * stores artists and tracks, adds pictures beside them where needed, then calls the rescan and
 * checks both the returned counts and the artist rows. Two tests go through run(), which expects
 * success; the two failure tests call the rescan directly so they can inspect its error.
 */
#include "app/scan/artist_images_rescan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/repository/profile_fixture.hpp"
#include "core/wire/codec.hpp"
#include "support/log_capture.hpp"
#include "support/image_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan {
namespace {

namespace fs = std::filesystem;

class ArtistRescanTest : public ::testing::Test {
protected:
    test::ProfileDb db;
    test::TempDir music;
    test::TempDir cache;
    // Built from cache, as library below is from db, so each must stay declared after the member
    // it uses.
    fs::path artwork = cache.path() / "artwork";  // made by the rescan
    std::int64_t library = db.library("Music");

    std::int64_t artist(const std::string& name) {
        // The name is bound twice: "Nina Simone" gets the canonical name "nina simone", the
        // spelling the first test gives its picture file.
        return db.insert("INSERT INTO artist (name, canonical_name) VALUES (?, lower(?))", name, name);
    }
    // Creates the track's folder but writes no audio file. picture() makes no folder itself, so
    // tests call this first.
    void track_by(std::int64_t artist_id, const fs::path& relative, bool available = true) {
        fs::create_directories((music.path() / relative).parent_path());
        test::TrackSpec spec;
        spec.library_id = library;
        spec.primary_artist = artist_id;
        spec.available = available;
        spec.file_path = (music.path() / relative).string();
        db.track(spec);
    }
    void picture(const fs::path& relative) {
        // A failed ASSERT here leaves only this helper; the calling test carries on without the
        // picture.
        ASSERT_TRUE(test::draw_image(music.path() / relative, "color=c=blue:s=32x32"));
    }
    ArtistImageRescanResult run() {
        auto summary = rescan_local_artist_images(db.pool(), artwork);
        EXPECT_TRUE(summary) << (summary ? "" : summary.error().to_string());
        // On an error the test is already marked failed, and a default result lets it continue
        // instead of reading a missing value.
        return summary.value_or(ArtistImageRescanResult{});
    }
};

// The interface reads both counts as signed 64-bit integers.
static_assert(std::is_same_v<decltype(ArtistImageRescanResult::considered), std::int64_t> &&
              std::is_same_v<decltype(ArtistImageRescanResult::linked), std::int64_t>);

TEST_F(ArtistRescanTest, ArtistsWithoutPicturesGetOneFromTheirFolders) {
    const auto nina = artist("Nina Simone");
    const auto gone = artist("Gone Band");
    const auto various = artist("Various Artists");
    track_by(nina, "Nina/Album/01.flac");
    picture("Nina/nina simone.png");  // one level up
    track_by(gone, "Gone/01.flac", /*available=*/false);
    picture("Gone/artist.jpg");
    // This track names no primary artist, so "Various Artists" is reached only through the album.
    // No Mix folder or picture is created, so it is considered but not linked.
    const auto album = db.album("Mix", various);
    test::TrackSpec spec;
    spec.library_id = library;
    spec.album_id = album;
    spec.file_path = (music.path() / "Mix/01.flac").string();
    db.track(spec);

    const auto summary = run();
    // Nina and Gone Band by themselves, "Various Artists" once, apart.
    EXPECT_EQ(summary, (ArtistImageRescanResult{3, 1}));
    EXPECT_TRUE(db.integer("SELECT artwork_id FROM artist WHERE id = ?", nina).has_value());
    // artist.jpg is on disk, but the artist's only track is unavailable, so the artist counts as
    // considered and stays without artwork.
    EXPECT_FALSE(db.integer("SELECT artwork_id FROM artist WHERE id = ?", gone).has_value());
    EXPECT_EQ(db.text("SELECT aw.format FROM artist a JOIN artwork aw ON aw.id = a.artwork_id WHERE a.id = ?", nina),
              "png");
    EXPECT_EQ(wire::to_json(summary), R"({"considered":3,"linked":1})");

    // A second run only looks at the artists still without a picture.
    auto& logs = test::LogCapture::instance();
    // The log capture is a shared instance, so the count is taken beforehand and only the increase
    // of one is checked.
    const auto completed = logs.count(
        "larkspin_lib::commands::scan::artist_images: rescan_local_artist_images complete considered=2 linked=0");
    // Nina now has artwork and drops out: 3 considered before, 2 now.
    EXPECT_EQ(run(), (ArtistImageRescanResult{2, 0}));
    EXPECT_EQ(logs.count("larkspin_lib::commands::scan::artist_images: rescan_local_artist_images complete "
                         "considered=2 linked=0"),
              completed + 1);
}

TEST_F(ArtistRescanTest, ASearchThatThrowsEndsTheRescanKeepingWhatWasStored) {
    const auto first = artist("First");
    const auto second = artist("Second");
    track_by(first, "First/01.flac");
    track_by(second, "Second/01.flac");
    int searches = 0;
    // Stands in for the folder search: the first call returns artwork with a hash built from the
    // key, the second throws. With two artists, exactly one is stored before the failure.
    const ArtistImageSearch search = [&](const std::string& /*file*/,
                                         const std::string& key) -> std::optional<scanner::ArtworkInput> {
        if (++searches > 1) throw std::runtime_error("cut short");
        return scanner::ArtworkInput{"h-" + key, "png", scanner::ArtworkSource::Folder};
    };
    auto summary = rescan_local_artist_images(db.pool(), artwork, search);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().to_string(), "artist image search failed: cut short");
    // The artist searched before the failure keeps the picture committed for it.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM artist WHERE artwork_id IS NOT NULL"), 1);
}

// The rows are read by column name: a stored path that is not text fails the
// rescan instead of being searched as whatever its bytes spell.
TEST_F(ArtistRescanTest, AStoredPathThatIsNotTextFailsTheRescan) {
    const auto a = artist("A");
    track_by(a, "A/01.flac");
    // With a picture in place, the final count of 0 shows that the failed read prevented the link,
    // not a lack of images.
    picture("A/artist.jpg");
    // The cast keeps the bytes and changes only the storage type, which is what the rescan has to
    // notice.
    db.exec("UPDATE track SET file_path = CAST(file_path AS BLOB)");
    auto summary = rescan_local_artist_images(db.pool(), artwork);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().to_string(),
              "database error: error decoding column \"file_path\": mismatched types; expected TEXT, found BLOB");
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM artist WHERE artwork_id IS NOT NULL"), 0);
}

TEST_F(ArtistRescanTest, NothingToDoWhenEveryArtistHasArtwork) {
    const auto art = db.artwork("h");
    const auto a = artist("A");
    db.exec("UPDATE artist SET artwork_id = ? WHERE id = ?", art, a);
    EXPECT_EQ(run(), (ArtistImageRescanResult{0, 0}));
    // The artwork directory is created even when no artist needs a picture.
    EXPECT_TRUE(fs::is_directory(artwork));
}

}  // namespace
}  // namespace larkspin::scan
