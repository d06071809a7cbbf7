#pragma once
// The rows of one large album, written straight into a profile database (the
// program's, while it runs, or a test's): thousands of tracks of one folder,
// one artist and one genre, whose files never existed, as a scan would have left
// them before the files went. And a trigger that makes each write of a track row
// cost a few milliseconds more, so a test can catch a long write in the middle.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::test {

// A connection to a profile database file, prepared as the program prepares its own.
inline std::unique_ptr<db::SqliteConnection> open_profile_database(const std::filesystem::path& file) {
    auto conn = db::SqliteConnection::open(file);
    EXPECT_TRUE(conn) << conn.error().message;
    if (!conn) return nullptr;
    auto prepared = db::prepare_common(**conn);
    EXPECT_TRUE(prepared) << prepared.error().message;
    return std::move(*conn);
}

struct LargeAlbum {
    std::int64_t library_id = 1;
    std::int64_t folder_id = 1;
    std::filesystem::path folder;  // the tracks' files would lie here
    int tracks = 0;
};

// Album 1 of artist 1 with genre 1 (all three made here), its tracks available,
// each credited to the artist and holding the genre; written in one batch whose
// sums are counted once at its end, as the scan writes its batches.
inline void write_large_album(db::SqliteConnection& conn, const LargeAlbum& album) {
    ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE;"
                          "INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Reader', 'reader');"
                          "INSERT INTO album (id, title, canonical_title, artist_id) VALUES (1, 'Book', 'book', 1);"
                          "INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Spoken', 'spoken');"
                          "INSERT INTO index_deferral (id) VALUES (1);"));
    auto track = conn.prepare(
        "INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " duration_ms, sample_rate, bit_depth, added_at) VALUES (?, ?, ?, 'h', 1, 1, 't', 1, 1000, 44100, 16, 1)");
    auto credit = conn.prepare("INSERT INTO track_artist (track_id, artist_id) VALUES (?, 1)");
    auto genre = conn.prepare("INSERT INTO track_genre (track_id, genre_id) VALUES (?, 1)");
    ASSERT_TRUE(track && credit && genre);
    for (int i = 0; i < album.tracks; ++i) {
        track->reset();
        const std::string number = std::to_string(100000 + i).substr(1);  // in the order of their names
        const std::string path = (album.folder / ("chapter-" + number + ".flac")).string();
        ASSERT_TRUE(track->bind_all(album.library_id, album.folder_id, path));
        ASSERT_TRUE(track->run());
        const std::int64_t id = conn.last_insert_rowid();
        for (db::SqliteStatement* link : {&*credit, &*genre}) {
            link->reset();
            ASSERT_TRUE(link->bind_all(id));
            ASSERT_TRUE(link->run());
        }
    }
    ASSERT_TRUE(conn.exec("DELETE FROM index_deferral; COMMIT;"));
}

// A trigger named `name` that makes each `event` on a track row ("UPDATE OF
// is_available", "DELETE") take a few milliseconds more.
inline std::string slow_track_trigger(const std::string& name, const std::string& event) {
    return "CREATE TRIGGER " + name + " AFTER " + event + " ON track BEGIN SELECT count(*) FROM"
           " (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000) SELECT x FROM n); END";
}

}  // namespace larkspin::test
