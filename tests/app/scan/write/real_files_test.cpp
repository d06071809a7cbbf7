// Records read from real files by the scan's reader, written by each path: a
// rescan of the same file, deep or not, by the changed or the unchanged path,
// leaves the rows as the first write made them.
#include <gtest/gtest.h>

#include <string>

#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/record/record_fixtures.hpp"
#include "write_fixture.hpp"

namespace larkspin::scan {
namespace {

namespace fs = std::filesystem;

// The database, its folder and the write helpers come from WriterTest; what is added here is a way
// to get a record from a file on disk and a way to compare a track's rows as a whole.
class RealFilesTest : public WriterTest {
protected:
    // Reads with the same artwork directory that context() hands to the writer. A failed read is
    // reported and yields an empty record, so the test runs on instead of stopping here.
    scanner::extract::ExtractedTrack read(const fs::path& file) {
        scanner::extract::ScanStats stats;
        auto r = scanner::extract::read_local_file(file, artwork.path(), stats);
        EXPECT_TRUE(r) << r.error();
        return r.value_or(scanner::extract::ExtractedTrack{});
    }

    // Everything the writer owns of one track, as text.
    std::string snapshot(std::int64_t id) {
        // quote() turns NULL into the text NULL. A bare || with one NULL column would make the
        // whole string NULL, and two snapshots would then match as "" whatever the other columns
        // hold.
        const std::string row =
            db.text("SELECT quote(title) || quote(album_id) || quote(primary_artist) || quote(year) ||"
                    " quote(track_number) || quote(disc_number) || quote(rating) || quote(codec) ||"
                    " quote(musical_key) || quote(rg_track_gain_db) || quote(rg_track_peak) || quote(artwork_id) ||"
                    " quote(pinyin) || quote(title_from_filename) || quote(added_at) FROM track WHERE id = ?",
                    id)
                .value_or("");
        const std::string tags =
            db.text("SELECT group_concat(key || '=' || value, ',') FROM track_tag WHERE track_id = ?", id)
                .value_or("");
        // A track without an album finds no row here and adds an empty part.
        const std::string album =
            db.text("SELECT quote(artist_id) || quote(artwork_id) || quote(artwork_source) || quote(album_artist)"
                    " FROM album WHERE id = (SELECT album_id FROM track WHERE id = ?)",
                    id)
                .value_or("");
        return row + "|" + credits(id) + "|" + genres(id) + "|" + tags + "|" + album;
    }
};

// Each later write is compared with the first snapshot, not with the one before it, so small
// changes cannot add up unseen.
TEST_F(RealFilesTest, RewritingTheSameFileChangesNothing) {
    const auto tagged = read(scanner::record_fixtures::folder() / "tagged.mp3");
    const auto id = add(tagged);
    EXPECT_EQ(credits(id), "Alice@0,Bob@1");
    EXPECT_EQ(db.integer("SELECT rating FROM track WHERE id = ?", id), 196);
    EXPECT_EQ(db.text("SELECT a.name FROM album al JOIN artist a ON a.id = al.artist_id"), "The Band");
    // Without a cover here, the artwork columns of the snapshots would only compare NULL with
    // NULL.
    EXPECT_NE(db.integer("SELECT artwork_id FROM album"), std::nullopt);
    EXPECT_EQ(db.text("SELECT value FROM track_tag WHERE track_id = ? AND key LIKE 'rip source'", id), "CD");
    const std::string first = snapshot(id);

    reread(stored(id, true), tagged);
    EXPECT_EQ(snapshot(id), first);
    reread(stored(id, true), tagged, /*deep=*/true);
    EXPECT_EQ(snapshot(id), first);
    // The changed path writes the row from the record again, yet added_at and the album and
    // artwork ids in the snapshot must come out as they were.
    change(stored(id), tagged);
    EXPECT_EQ(snapshot(id), first);
    change(stored(id), tagged, /*deep=*/true);
    EXPECT_EQ(snapshot(id), first);
}

TEST_F(RealFilesTest, FolderCoverAndUntaggedFile) {
    const auto covered = read(scanner::record_fixtures::folder() / "covered/track.flac");
    // Stops here if the reader found no cover, so that a NULL artwork_id below can only come from
    // the writer.
    ASSERT_TRUE(covered.artwork);
    const auto id = add(covered);
    EXPECT_NE(db.integer("SELECT artwork_id FROM track WHERE id = ?", id), std::nullopt);
    EXPECT_EQ(db.integer("SELECT primary_artist FROM track WHERE id = ?", id), std::nullopt);

    const auto bare = read(scanner::record_fixtures::folder() / "untagged.flac");
    const auto bare_id = add(bare);
    // With no title tag the title comes from the file name and the flag says so; a missing album
    // leaves album_id NULL instead of naming a placeholder album.
    EXPECT_EQ(db.integer("SELECT title_from_filename FROM track WHERE id = ?", bare_id), 1);
    EXPECT_EQ(db.integer("SELECT album_id FROM track WHERE id = ?", bare_id), std::nullopt);
}

}  // namespace
}  // namespace larkspin::scan
