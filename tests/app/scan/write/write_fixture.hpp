/*
 * Lets a test build a record in memory, write it by one of the three write paths, each in a
 * transaction of its own, and read the rows back as numbers or short texts. WriterLibrary holds
 * the database and the scan state, and WriterTest puts the helpers and the counting triggers on
 * top. A test usually calls add, then stored to describe the row as it is now, then change or
 * reread. Since names and images outlive a single write, the writes of one test behave like files
 * of one scan.
 */
#pragma once
// A real profile database for the writer tests, a library folder in it, and the
// per-scan state the writer borrows. Counting triggers record every write to the
// link tables, so a test can tell "nothing was written" from "the same rows were
// written again".
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/scan/write.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/scanner/extract/extracted_track.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan {

// The database, its one library folder and the scan's state the writer borrows.
struct WriterLibrary {
    // Fixed, so that a test can compare added_at with it exactly.
    static constexpr std::int64_t kScannedAt = 1'700'000'000'123;

    test::ProfileDb db;
    test::TempDir artwork;
    // Members are initialised in the order they are declared: db has to come before library, and
    // library before folder, because each initialiser uses the one above.
    std::int64_t library = db.library("Music");
    std::int64_t folder = db.folder(library, "/music");
    // A test that edits artist rows by SQL can reset this with names = {}, so that later writes
    // look the names up again.
    scanner::upserts::UpsertCache names;
    scanner::artist_images::ArtistImageScanState images;

    WriteContext context(bool deep = false, bool on_share = false) {
        // Filled by position, and deep and on_share are both bool, so swapping them would still
        // compile.
        return WriteContext{library, folder, kScannedAt, deep, on_share, artwork.path(), names, images};
    }
};

class WriterTest : public ::testing::Test, protected WriterLibrary {
protected:
    void SetUp() override {
        db.exec("CREATE TABLE link_writes (tbl TEXT NOT NULL)");
        for (const char* table : {"track_artist", "track_genre", "musicbrainz_filled_genre", "track_tag"}) {
            // An UPDATE in place is not counted, only rows added or removed.
            for (const char* op : {"INSERT", "DELETE"}) {
                db.exec(std::string("CREATE TRIGGER count_") + table + "_" + op + " AFTER " + op + " ON " + table +
                        " BEGIN INSERT INTO link_writes (tbl) VALUES ('" + table + "'); END");
            }
        }
    }

    // Path and hash both follow from the name, so two names make two files and the same name makes
    // the same file again. Artist, album and tags are for the test to set.
    static scanner::extract::ExtractedTrack record(const std::string& name) {
        scanner::extract::ExtractedTrack r;
        r.file_path = "/music/" + name;
        r.file_hash = "hash-" + name;
        r.file_size = 4096;
        r.file_modified = 1'600'000'000'000;
        r.title = name;
        r.duration_ms = 180'000;
        return r;
    }

    static scanner::ArtworkInput picture(const std::string& hash,
                                         scanner::ArtworkSource source = scanner::ArtworkSource::Embedded) {
        return {hash, "jpg", source};
    }

    // Runs fn on a write transaction, committing when it succeeds.
    template <class Fn>
    auto in_transaction(Fn fn) {
        auto tx = db::Transaction::begin(db.pool());
        EXPECT_TRUE(tx);
        auto result = fn(**tx);
        // A failed result skips the commit, so the transaction ends with tx and takes its rows
        // along; the caller still gets the error to look at.
        if (result) {
            EXPECT_TRUE(tx->commit());
        }
        return result;
    }

    std::int64_t add(const scanner::extract::ExtractedTrack& r) {
        auto id = in_transaction([&](db::SqliteConnection& conn) { return write_new_file(conn, context(), r); });
        EXPECT_TRUE(id) << id.error().message;
        // The outer result tells of a failed write, the inner one is empty when the path already
        // has a row. Either way add reports it and returns 0.
        EXPECT_TRUE(id && *id) << "the path was already stored";
        return id && *id ? **id : 0;
    }

    // Reads album_id at the time of the call, so take a new one after a write that may have moved
    // the track to another album.
    StoredTrack stored(std::int64_t id, bool content_unchanged = false) {
        return {id, db.integer("SELECT album_id FROM track WHERE id = ?", id), content_unchanged};
    }

    void change(const StoredTrack& row, const scanner::extract::ExtractedTrack& r, bool deep = false,
                bool on_share = false) {
        auto done = in_transaction(
            [&](db::SqliteConnection& conn) { return write_changed_file(conn, context(deep, on_share), row, r); });
        EXPECT_TRUE(done) << done.error().message;
    }

    void reread(const StoredTrack& row, const scanner::extract::ExtractedTrack& r, bool deep = false,
                bool on_share = false) {
        auto done = in_transaction(
            [&](db::SqliteConnection& conn) { return write_unchanged_file(conn, context(deep, on_share), row, r); });
        EXPECT_TRUE(done) << done.error().message;
    }

    std::int64_t link_writes(const std::string& table) {
        // -1 stands for a count that could not be read, so it is not mistaken for "nothing was
        // written".
        return db.integer("SELECT COUNT(*) FROM link_writes WHERE tbl = ?", table).value_or(-1);
    }
    // Call it after the setup, or the inserts made by add are counted too.
    void forget_link_writes() { db.exec("DELETE FROM link_writes"); }

    // "name@position,..." of the track's credits.
    std::string credits(std::int64_t track) {
        // The inner query sorts by position before the names are joined up. A track without
        // credits gives NULL, which becomes "".
        return db
            .text("SELECT group_concat(a.name || '@' || ta.position, ',') FROM (SELECT * FROM track_artist"
                  " WHERE track_id = ? ORDER BY position) ta JOIN artist a ON a.id = ta.artist_id",
                  track)
            .value_or("");
    }
    // Sorted by name, so a file's {"Rock", "Pop"} reads back as "Pop,Rock".
    std::string genres(std::int64_t track) {
        return db
            .text("SELECT group_concat(name, ',') FROM (SELECT g.name FROM track_genre tg JOIN genre g"
                  " ON g.id = tg.genre_id WHERE tg.track_id = ? ORDER BY g.name)",
                  track)
            .value_or("");
    }
};

}  // namespace larkspin::scan
