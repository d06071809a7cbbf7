/*
 * Builds small music folders with real pictures and matching album rows, runs the cover refresh or
 * the whole set of post-scan passes over them, and checks the rows and counts that result.
 * Databases, music folder and artwork folder are fresh for each test. Adding a track creates its
 * directory, so a picture for an album folder is drawn after the first track there. Several tests
 * run a pass twice, because the second run has to find only the work the first one left. The pass
 * reports how many album covers it changed, and the tests compare that number with the album
 * table.
 */
#include "app/scan/post_scan.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "core/db/write_lock.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/scanner/upserts/folder_covers.hpp"
#include "support/image_files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan {
namespace {

namespace fs = std::filesystem;

// Members are initialised in the order they are declared: the library row needs the database, and
// the folder row needs both the library id and the music directory. Moving them would use a member
// before it exists.
class PostScanTest : public ::testing::Test {
protected:
    test::ProfileDb db;
    test::TempDir music;
    test::TempDir artwork;
    std::int64_t library = db.library("Music");
    std::int64_t folder = db.folder(library, music.path().string());

    // Creates the directory and the track row but no audio file. The cover pass finds the album
    // folder through the stored file_path, so the row is enough.
    std::int64_t track_in(const fs::path& relative, std::optional<std::int64_t> album,
                          std::optional<std::int64_t> artist = std::nullopt, const std::string& title = "t") {
        fs::create_directories((music.path() / relative).parent_path());
        test::TrackSpec spec;
        spec.library_id = library;
        spec.folder_id = folder;
        spec.album_id = album;
        spec.primary_artist = artist;
        spec.title = title;
        spec.file_path = (music.path() / relative).string();
        return db.track(spec);
    }

    // A single flat colour lets a test tell from one pixel which picture was stored.
    void draw(const fs::path& relative, const std::string& colour) {
        ASSERT_TRUE(test::draw_image(music.path() / relative, "color=c=" + colour + ":s=64x64"));
    }

    // The defaults are a scan that was not cancelled and two empty callbacks. An empty keep_going
    // means that the pass is never stopped.
    PostScanInput input() { return PostScanInput{db.pool(), folder, artwork.path(), {}, false, {}}; }
};

TEST_F(PostScanTest, FolderCoverComesFromTheAlbumFolderNotItsDiscFolders) {
    const auto album = db.album("Double", std::nullopt);
    // The three tracks lie in CD1, CD2 and Double itself, so Double is the folder they share. Both
    // Double and CD1 hold a cover, and only the choice of folder decides between red and blue.
    track_in("Double/CD1/01.flac", album);
    track_in("Double/CD2/01.flac", album);
    track_in("Double/intro.flac", album);
    draw("Double/cover.jpg", "red");
    draw("Double/CD1/cover.jpg", "blue");

    auto first = refresh_folder_covers(db.pool(), folder, artwork.path());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, 1u);
    EXPECT_EQ(db.text("SELECT artwork_source FROM album WHERE id = ?", album), "folder");
    // The artwork row's hash is also the name of the stored file, which is how the test gets from
    // the album to the picture.
    const auto hash = db.text("SELECT aw.hash FROM album al JOIN artwork aw ON aw.id = al.artwork_id WHERE al.id = ?",
                              album);
    ASSERT_TRUE(hash);
    // The stored picture is the album folder's red one, not the disc folder's.
    const auto rgb = test::decode_rgb(artwork.path() / (*hash + ".jpg"));
    // Three bytes are the first pixel; without them the reads of rgb[0] and rgb[2] below would run
    // past the end.
    ASSERT_GE(rgb.size(), 3u);
    // JPEG is lossy, so the channels are checked against bounds and not as exactly 255 and 0. The
    // blue picture would fail both checks.
    EXPECT_GT(rgb[0], 200);
    EXPECT_LT(rgb[2], 60);

    // The same image again: nothing to do.
    auto second = refresh_folder_covers(db.pool(), folder, artwork.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 0u);
}

TEST_F(PostScanTest, AnUnchangedFolderCoverTakesNoWriteLock) {
    const auto album = db.album("Same", std::nullopt);
    track_in("Same/01.flac", album);
    draw("Same/cover.jpg", "green");
    auto first = refresh_folder_covers(db.pool(), folder, artwork.path());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(*first, 1u);

    // Another writer holds the lock; a pass with nothing to change must not wait for it.
    auto writer = write_lock::begin_write(db.pool(), "album");
    // The transaction stays open while the second pass runs, so a pass that asked for the write
    // lock would block here.
    ASSERT_TRUE(writer);
    // Runs on its own thread so that this one remains free to release the lock.
    auto second = std::async(std::launch::async, [&] { return refresh_folder_covers(db.pool(), folder, artwork.path()); });
    const bool finished = second.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    // Commit comes before get(): if the pass did wait for the lock, it can now end, and the test
    // fails with its message instead of hanging. The verdict was already taken in `finished`.
    ASSERT_TRUE(writer->commit());
    const auto count = second.get();
    EXPECT_TRUE(finished) << "the pass waited for the write lock";
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 0u);
}

TEST_F(PostScanTest, CoversFromTagsServicesOrTheUserAreNeverReplaced) {
    const auto embedded_art = db.artwork("e-hash");
    struct Case {
        const char* source;  // nullptr: a cover of unrecorded origin
        bool replaced;
    };
    // All five albums start with the same artwork, and only the recorded source differs. An
    // unrecorded source counts as one to keep, because nothing shows that the cover came from a
    // folder. One replacement is therefore expected, and four albums still point at the old
    // artwork.
    const Case cases[] = {{"embedded", false}, {"deezer", false}, {"manual", false}, {nullptr, false}, {"folder", true}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = "A" + std::to_string(n++);
        const auto album = db.album(dir, std::nullopt, embedded_art);
        if (c.source) db.exec("UPDATE album SET artwork_source = ? WHERE id = ?", c.source, album);
        track_in(dir + "/01.flac", album);
        draw(dir + "/folder.png", "green");
    }
    auto count = refresh_folder_covers(db.pool(), folder, artwork.path());
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album WHERE artwork_id = ?", embedded_art), 4);
}

TEST_F(PostScanTest, ACoverChangedSincePlanningIsLeftAlone) {
    const auto album = db.album("Moved", std::nullopt);
    const auto art = db.artwork("other");
    // The row as another writer would have left it. The call below passes std::nullopt for what
    // planning saw, which no longer matches, so even a cover that itself came from a folder is
    // kept.
    db.exec("UPDATE album SET artwork_id = ?, artwork_source = 'folder' WHERE id = ?", art, album);
    auto tx = write_lock::begin_write(db.pool(), "album");
    ASSERT_TRUE(tx);
    // Planned while the album had no cover; by now it has one.
    auto outcome = scanner::folder_covers::refresh_album_cover(
        **tx, album, std::nullopt, std::nullopt, scanner::ArtworkInput{"new-hash", "jpg", scanner::ArtworkSource::Folder});
    // A changed row is an ordinary outcome, not an error: the call succeeds and reports LeftAlone.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, scanner::folder_covers::FolderCoverOutcome::LeftAlone);
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(db.integer("SELECT artwork_id FROM album WHERE id = ?", album), art);
}

TEST_F(PostScanTest, PassesRunInOrderAndAFailureDoesNotStopTheRest) {
    auto& log = test::LogCapture::instance();  // capturing from here on
    // Three artists, one untagged album title: the compilation pass merges them.
    const auto ann = db.artist("Ann");
    const auto ben = db.artist("Ben");
    const auto cid = db.artist("Cid");
    for (const auto& [artist, name] : {std::pair{ann, "0"}, std::pair{ben, "1"}, std::pair{cid, "2"}}) {
        const auto album = db.album("Hits", artist);
        track_in(std::string("Hits/") + name + ".flac", album, artist);
    }
    draw("Hits/cover.jpg", "yellow");

    auto in = input();
    in.cancelled = true;  // a cancelled scan still runs every local pass
    int reattach_calls = 0;
    // Counts its calls and then fails, so the test can tell a pass that ran and failed from one
    // that was left out.
    in.reattach_plays = [&](db::Pool&) -> tl::expected<std::uint32_t, std::string> {
        ++reattach_calls;
        return tl::unexpected(std::string("database is locked"));
    };
    const auto result = run_post_scan_passes(in);

    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 1);
    EXPECT_EQ(db.text("SELECT a.name FROM album al JOIN artist a ON a.id = al.artist_id"), "Various Artists");
    // One refreshed cover and not three shows that the albums were merged before the cover pass
    // looked at them.
    EXPECT_EQ(result.refreshed_covers, 1u);
    EXPECT_EQ(reattach_calls, 1);
    EXPECT_EQ(result.reattached_plays, 0u);
    // Logged as a record of the folder scan.
    EXPECT_EQ(log.count("larkspin_lib::commands::scan::folder: reattach_orphaned_play_events failed (non-fatal)"),
              1u);
}

// The exit cuts the cover pass short: no album folder is read once the stop is
// seen, the albums of the folders not read keep their covers, and the next pass
// does the rest.
TEST_F(PostScanTest, AStoppedCoverPassReadsNoMoreFoldersAndTheNextPassDoesThem) {
    constexpr int kAlbums = 40;  // more folders than one turn of each worker
    draw("cover.jpg", "blue");
    for (int i = 0; i < kAlbums; ++i) {
        const std::string dir = "A" + std::to_string(i);
        track_in(dir + "/01.flac", db.album(dir, std::nullopt));
        // Every album gets a copy of the same picture. The pass counts albums rather than distinct
        // images, so 40 albums still mean 40 covers.
        fs::copy_file(music.path() / "cover.jpg", music.path() / dir / "cover.jpg");
    }
    constexpr int kGoOns = 5;  // the stop comes after this many looks, from any worker
    std::atomic<int> looks{0};
    auto in = input();
    // fetch_add returns the old value, so looks 0 to 4 say go on and every later one says stop.
    // The counter is atomic because several workers ask.
    in.keep_going = [&looks] { return looks.fetch_add(1) < kGoOns; };
    const auto stopped = run_post_scan_passes(in);
    EXPECT_TRUE(stopped.covers_stopped);
    // An upper bound, since the number of covers finished before the stop depends on how the
    // workers interleave.
    EXPECT_LE(stopped.refreshed_covers, static_cast<std::uint32_t>(kGoOns));
    // The covers reported by a stopped pass are really saved, so the work done before the stop is
    // not lost.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album WHERE artwork_id IS NOT NULL"), stopped.refreshed_covers);

    in.keep_going = {};
    const auto next = run_post_scan_passes(in);
    EXPECT_FALSE(next.covers_stopped);
    // No album is done twice or forgotten: if the stopped pass did 5, the next one does 35.
    EXPECT_EQ(next.refreshed_covers + stopped.refreshed_covers, static_cast<std::uint32_t>(kAlbums));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album WHERE artwork_id IS NOT NULL"), kAlbums);
}

TEST_F(PostScanTest, AFolderWithoutAlbumsWritesNothing) {
    // The track row has no album, so there is nothing a cover could be attached to, and no artwork
    // row may appear either.
    track_in("loose/01.flac", std::nullopt);
    auto count = refresh_folder_covers(db.pool(), folder, artwork.path());
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM artwork"), 0);
}

}  // namespace
}  // namespace larkspin::scan
