// A folder of real files read and stored the way the folder scan does it: each
// file read on its own, its rows written in one transaction per file, the
// compilation repair after the batch. Shows what one file becomes in the
// database, that bad files cost only their own entry, and that a three-artist
// compilation without tags ends up as one "Various Artists" album.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/db/transaction.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/record/record_fixtures.hpp"
#include "core/scanner/upserts/album_artist.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/scanner/upserts/genres.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::scanner {
namespace {

namespace fs = std::filesystem;

// The caller's part: the track row and its links, as the scan writes them.
tl::expected<std::int64_t, DatabaseError> store(db::SqliteConnection& conn, upserts::UpsertCache& cache,
                                                std::int64_t library, const extract::ExtractedTrack& t) {
    // Artists come first because the ids they yield feed two later steps: the album's fallback
    // artist and the track's own primary_artist. A failed upsert returns its error at once, before
    // the track row is written.
    auto artists = upserts::upsert_track_artists(cache, conn, t.artist, t.artist_mbids);
    if (!artists) return tl::unexpected(artists.error());
    auto genres = upserts::upsert_track_genres(cache, conn, t.genres);
    if (!genres) return tl::unexpected(genres.error());
    // The first credited artist becomes the primary one. With no artists the value stays empty,
    // and both the album's fallback and the track's column get that empty value. The explicit
    // optional in the second branch is needed, since std::nullopt and a plain integer have no
    // common type.
    const std::optional<std::int64_t> primary =
        artists->empty() ? std::nullopt : std::optional<std::int64_t>(artists->front());
    // Stays empty for a track without an album tag, which is then stored without an album instead
    // of under a made-up title.
    std::optional<std::int64_t> album;
    if (t.album) {
        // Optional tags are copied only when present, so absent ones keep the defaults of
        // AlbumUpsert. Title, path, compilation flag and fallback artist are set for each album.
        upserts::AlbumUpsert input;
        input.fallback_artist = primary;
        if (t.year) input.year = *t.year;
        input.title = *t.album;
        input.file_path = t.file_path;
        if (t.album_artist) input.album_artist = *t.album_artist;
        if (t.album_artist_mbid) input.album_artist_mbid = *t.album_artist_mbid;
        input.compilation = t.compilation;
        auto id = upserts::upsert_album(conn, input);
        if (!id) return tl::unexpected(id.error());
        album = *id;
    }
    // Nine placeholders serve ten columns, as added_at is the fixed 0, so the arguments must keep
    // the order of the column list. Size and duration are cast to the signed 64-bit type that
    // SQLite integers use.
    auto inserted = conn.execute(
        "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " primary_artist, duration_ms, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
        library, t.file_path, t.file_hash, static_cast<std::int64_t>(t.file_size), t.file_modified, t.title, album,
        primary, static_cast<std::int64_t>(t.duration_ms));
    if (!inserted) return tl::unexpected(inserted.error());
    // Read the id before the link rows go in: a later insert on the same connection can replace
    // the value that SQLite reports here.
    const std::int64_t track = conn.last_insert_rowid();
    // Positions count from 0 in credit order, so the artist at position 0 is the one stored as
    // primary_artist.
    for (std::size_t i = 0; i < artists->size(); ++i) {
        auto linked = conn.execute("INSERT INTO track_artist (track_id, artist_id, position) VALUES (?, ?, ?)", track,
                                   (*artists)[i], static_cast<std::int64_t>(i));
        if (!linked) return tl::unexpected(linked.error());
    }
    for (const auto genre : *genres) {
        auto linked = conn.execute("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", track, genre);
        if (!linked) return tl::unexpected(linked.error());
    }
    // The artwork is attached by track id, so this has to follow the insert of the track row.
    if (auto art = upserts::set_track_artwork(conn, track, t.artwork); !art) return tl::unexpected(art.error());
    return track;
}

// Both lists hold bare file names without their folder, in the order the files were given.
struct ScanOutcome {
    std::vector<std::string> stored;
    std::vector<std::pair<std::string, std::string>> failed;  // file, error
};

// One upsert cache serves all files of a call and ends with it. A second call starts with an empty
// cache and has to find existing artists and genres in the database.
ScanOutcome scan(test::ProfileDb& db, std::int64_t library, const std::vector<fs::path>& files,
                 const fs::path& artwork) {
    ScanOutcome outcome;
    upserts::UpsertCache cache;
    extract::ScanStats stats;
    for (const auto& file : files) {
        // Reading happens before a transaction is opened, so a file that can't be read writes
        // nothing and holds no connection for a write. The loop goes on with the next file.
        auto record = extract::read_local_file(file, artwork, stats);
        if (!record) {
            outcome.failed.emplace_back(file.filename().string(), record.error());
            continue;
        }
        auto tx = db::Transaction::begin(db.pool());
        EXPECT_TRUE(tx);
        if (!tx) continue;
        auto stored = store(**tx, cache, library, *record);
        EXPECT_TRUE(stored) << stored.error().message;
        EXPECT_TRUE(tx->commit());
        outcome.stored.push_back(file.filename().string());
    }
    return outcome;
}

// GoogleTest builds a new fixture object for each test, so the database handle and artwork folder
// aren't carried over. Members are initialised in declaration order: library calls into db and
// must stay below it.
class StoreTest : public ::testing::Test {
protected:
    fs::path files = record_fixtures::folder();
    test::ProfileDb db;
    test::TempDir artwork;
    std::int64_t library = db.library("Music");

    // Reads any single integer, so the tests use it for ids and flags as well as counts. A query
    // that yields no value gives -1, which can't be mistaken for an expected count of 0.
    std::int64_t count(const std::string& sql) { return db.integer(sql).value_or(-1); }
};

TEST_F(StoreTest, BadFilesAreReportedOneByOneAndLeaveNoRows) {
    // Good and bad files are mixed on purpose: tagged.mp3 follows a failure, and two good files
    // come after three more, so a loop that stopped at the first error would fail the next check.
    const auto outcome = scan(db, library,
                              {files / "bad/empty.mp3", files / "tagged.mp3", files / "bad/folder.mp3",
                               files / "bad/truncated.flac", files / "bad/noise.m4a", files / "bad/really_mp3.flac",
                               files / "untagged.flac"},
                              artwork.path());
    // really_mp3.flac is stored although its extension names another format, so the extension
    // alone doesn't get a file rejected.
    EXPECT_EQ(outcome.stored, (std::vector<std::string>{"tagged.mp3", "really_mp3.flac", "untagged.flac"}));
    ASSERT_EQ(outcome.failed.size(), 4u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE file_path LIKE '%empty.mp3' OR file_path LIKE '%noise.m4a'"), 0);

    // The tagged file and its mis-named copy share credits, album and cover.
    EXPECT_EQ(count("SELECT COUNT(*) FROM artist"), 3);  // Alice, Bob, The Band
    EXPECT_EQ(count("SELECT COUNT(*) FROM artist WHERE mbid IS NOT NULL"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM album"), 1);
    EXPECT_EQ(count("SELECT is_compilation FROM album"), 1);
    EXPECT_EQ(db.text("SELECT a.name FROM album al JOIN artist a ON a.id = al.artist_id"), "The Band");
    EXPECT_EQ(count("SELECT COUNT(*) FROM genre"), 2);
    // Two links for each of the two files with tags. The Band is only the album's artist and gets
    // no link to a track.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_artist"), 4);

    // One picture, one row and one cache file with both thumbnails, however many
    // tracks carry it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork"), 1);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT artwork_id) FROM track WHERE artwork_id IS NOT NULL"), 1);
    // Both tagged files point at the one artwork row, while untagged.flac has no picture and is
    // left out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE artwork_id IS NOT NULL"), 2);
    const auto hash = db.text("SELECT hash FROM artwork");
    // This has to be an ASSERT, because the hash is dereferenced in the paths below.
    ASSERT_TRUE(hash);
    EXPECT_TRUE(fs::exists(artwork.path() / (*hash + ".png")));
    // The thumbnails are polled for because they may appear after the scan has returned, unlike
    // the picture itself, which must already be there.
    EXPECT_TRUE(test::wait_until([&] {
        return fs::exists(artwork.path() / (*hash + "_1x.jpg")) && fs::exists(artwork.path() / (*hash + "_2x.jpg"));
    }));
}

TEST_F(StoreTest, StoringTheSameFilesAgainKeepsEveryId) {
    scan(db, library, {files / "tagged.mp3"}, artwork.path());
    // Ids and names are joined into one text in id order, so a new id, a changed name or an extra
    // artist would each show up as a difference.
    const auto artists = db.text("SELECT group_concat(id || name, ',') FROM (SELECT * FROM artist ORDER BY id)");
    const auto album = count("SELECT id FROM album");
    // Only track rows are deleted here. The next scan has a fresh cache, so unchanged ids must
    // come from the rows in the database, not from memory.
    db.exec("DELETE FROM track");
    scan(db, library, {files / "tagged.mp3"}, artwork.path());
    EXPECT_EQ(db.text("SELECT group_concat(id || name, ',') FROM (SELECT * FROM artist ORDER BY id)"), artists);
    EXPECT_EQ(count("SELECT id FROM album"), album);
}

TEST_F(StoreTest, UntaggedThreeArtistCompilationBecomesOneVariousArtistsAlbum) {
    scan(db, library, {files / "mix/0.mp3", files / "mix/1.mp3", files / "mix/2.mp3"}, artwork.path());
    // Each track artist files the title under itself until the repair pass.
    EXPECT_EQ(count("SELECT COUNT(*) FROM album"), 3);

    // Runs on the pool after the last file's transaction is committed, since the repair has to see
    // the tracks of the whole batch to recognise a compilation.
    ASSERT_TRUE(album_artist::merge_implicit_compilations(db.pool()));

    EXPECT_EQ(count("SELECT COUNT(*) FROM album"), 1);
    EXPECT_EQ(db.text("SELECT a.name FROM album al JOIN artist a ON a.id = al.artist_id"), "Various Artists");
    EXPECT_EQ(count("SELECT is_compilation FROM album"), 1);
    // The tracks of the three former albums now share a single album id.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT album_id) FROM track"), 1);
    // The tracks keep their own artists.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT primary_artist) FROM track"), 3);
}

}  // namespace
}  // namespace larkspin::scanner
