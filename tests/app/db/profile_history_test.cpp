// What the profile migrations do to rows that exist when they run: rebuilds
// keep every row and link, backfills fill what they say, and the search index
// is refilled when it is replaced.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile_migration_fixture.hpp"

namespace larkspin {
namespace {

using Strings = std::vector<std::string>;

class ProfileHistory : public test::ProfileMigrations {};

TEST_F(ProfileHistory, RowsOfTheFirstVersionSurviveEveryLaterMigration) {
    // A database as the first migration left it, with data in the tables that
    // later migrations rebuild, drop or fill.
    apply_versions("", "20260413000100");
    exec(R"sql(
        INSERT INTO artwork (id, hash, format, source, created_at)
            VALUES (1, 'a1', 'jpg', 'folder', 1), (2, 'a2', 'png', 'manual', 1);
        INSERT INTO deezer_artist (deezer_id, name, fetched_at, expires_at) VALUES (77, 'Björk', 1, 1);
        INSERT INTO deezer_album (deezer_id, title, fetched_at, expires_at) VALUES (88, 'Homogenic', 1, 1);
        INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1), (2, 'Talk', 1, 1);
        INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/m');
        INSERT INTO artist (id, name, canonical_name, artwork_id, deezer_id)
            VALUES (1, 'Björk', 'bjork', 1, 77), (2, 'Mark Bell', 'mark bell', NULL, NULL);
        INSERT INTO album (id, title, canonical_title, artist_id, year, artwork_id, deezer_id)
            VALUES (1, 'Homogenic', 'homogenic', 1, 1997, 2, 88), (2, 'Debut', 'debut', 1, 1993, NULL, NULL);
        INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,
                           album_id, primary_artist, duration_ms, added_at)
            VALUES (1, 1, 1, '/m/joga.flac', 'h1', 10, 555, 'Jóga', 1, 1, 300000, 1),
                   (2, 1, 1, '/m/bachelorette.flac', 'h2', 10, 555, 'Bachelorette', 1, 2, 300000, 1),
                   (3, 1, 1, '/m/loose.flac', 'h3', 10, 555, 'Untitled', NULL, NULL, 300000, 1);
        INSERT INTO track_artist (track_id, artist_id, role, position)
            VALUES (1, 1, 'main', 0), (2, 1, 'main', 0), (2, 2, 'producer', 1);
        INSERT INTO play_event (id, track_id, played_at, listened_ms, completed) VALUES (1, 1, 10, 1000, 1), (2, 2, 20, 2000, 0);
        INSERT INTO liked_track (track_id, liked_at) VALUES (1, 7);
        INSERT INTO track_analysis (track_id, bpm, loudness_lufs, analyzed_at) VALUES (1, 120, -9, 1);
        INSERT INTO lyrics (track_id, content, format, source, fetched_at) VALUES (1, 'la', 'plain', 'manual', 1);
        INSERT INTO playlist (id, name, created_at, updated_at) VALUES (1, 'Mix', 1, 1), (2, 'Calm', 1, 1);
        INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, 1, 0, 1), (1, 2, 1, 1);
        INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (1, 0, 'manual', 1);
        UPDATE profile_setting SET value = '35' WHERE key = 'player.volume';
    )sql");
    apply_versions("20260413000100", "~");

    // The metadata caches and the profile lyrics are gone; the Deezer ids stay.
    EXPECT_EQ(one("SELECT count(*) FROM sqlite_master WHERE name IN ('deezer_artist', 'deezer_album', 'lyrics')"),
              "0");
    EXPECT_EQ(column("SELECT id || ':' || quote(deezer_id) || ':' || quote(artwork_id) FROM artist ORDER BY id"),
              (Strings{"1:77:1", "2:NULL:NULL"}));
    EXPECT_EQ(column("SELECT id || ':' || quote(deezer_id) || ':' || artist_id || ':' || year FROM album ORDER BY id"),
              (Strings{"1:88:1:1997", "2:NULL:1:1993"}));
    // The artist and album rebuild kept every link pointing at them.
    EXPECT_EQ(column("SELECT id || ':' || quote(album_id) || ':' || quote(primary_artist) FROM track ORDER BY id"),
              (Strings{"1:1:1", "2:1:2", "3:NULL:NULL"}));
    EXPECT_EQ(column("SELECT track_id || ':' || artist_id || ':' || role || ':' || position FROM track_artist "
                     "ORDER BY track_id, position"),
              (Strings{"1:1:main:0", "2:1:main:0", "2:2:producer:1"}));
    // A Deezer id can be written again now that it names no profile table.
    exec("UPDATE artist SET deezer_id = 99 WHERE id = 2");

    // Every file is read again on the next scan.
    EXPECT_EQ(column("SELECT DISTINCT file_modified FROM track"), Strings{"0"});
    // The album cover's origin comes from its artwork row.
    EXPECT_EQ(column("SELECT id || ':' || quote(artwork_source) FROM album ORDER BY id"),
              (Strings{"1:'manual'", "2:NULL"}));

    // History got its snapshots from the tracks it named.
    EXPECT_EQ(column("SELECT id || ':' || track_id || ':' || completed || ':' || snapshot_hash || ':' || "
                     "snapshot_path || ':' || snapshot_artist || ':' || snapshot_title FROM play_event ORDER BY id"),
              (Strings{"1:1:1:h1:/m/joga.flac:Björk:Jóga", "2:2:0:h2:/m/bachelorette.flac:Mark Bell:Bachelorette"}));

    // Canonical ids for the existing playlists and libraries, each its own,
    // mirrored in the id map.
    EXPECT_EQ(one("SELECT count(DISTINCT canonical_id) FROM (SELECT canonical_id FROM playlist "
                  "UNION ALL SELECT canonical_id FROM library) WHERE length(canonical_id) = 36"),
              "4");
    EXPECT_EQ(column("SELECT m.entity || ':' || m.local_id FROM sync_id_map m "
                     "JOIN playlist p ON m.entity = 'playlist' AND p.canonical_id = m.canonical_id AND p.id = m.local_id "
                     "UNION ALL SELECT m.entity || ':' || m.local_id FROM sync_id_map m "
                     "JOIN library l ON m.entity = 'library' AND l.canonical_id = m.canonical_id AND l.id = m.local_id "
                     "ORDER BY 1"),
              (Strings{"library:1", "library:2", "playlist:1", "playlist:2"}));
    EXPECT_EQ(one("SELECT count(*) FROM sync_id_map"), "4");

    // New columns take their defaults on old rows.
    EXPECT_EQ(column("SELECT cover_is_auto || color_mode || hlc_wall || hlc_logical || quote(origin_device_id) || "
                     "quote(payload_hash) || quote(cover_hash) FROM playlist"),
              (Strings{"1auto00NULLNULLNULL", "1auto00NULLNULLNULL"}));
    EXPECT_EQ(one("SELECT hlc_wall || rating_hlc_wall || rating_hlc_logical || quote(rating_payload_hash) || "
                  "title_from_filename || quote(pinyin) || quote(rating) FROM track WHERE id = 1"),
              "000NULL0NULLNULL");
    EXPECT_EQ(one("SELECT liked_at || hlc_wall || hlc_logical FROM liked_track"), "700");
    EXPECT_EQ(one("SELECT quote(analysis_version) || quote(cutoff_hz) || bpm FROM track_analysis"), "NULLNULL120.0");
    EXPECT_EQ(one("SELECT queued_by_hand FROM queue_item"), "0");
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.volume'"), "35");

    // The search index was replaced and refilled from every track, pinyin blobs
    // empty until the backfill runs.
    EXPECT_EQ(column("SELECT rowid || '|' || title || '|' || album_title || '|' || artist_name || '|' || pinyin "
                     "FROM track_fts ORDER BY rowid"),
              (Strings{"1|Jóga|Homogenic|Björk|  ", "2|Bachelorette|Homogenic|Mark Bell|  ", "3|Untitled|||  "}));
    EXPECT_EQ(column("SELECT rowid FROM track_fts WHERE track_fts MATCH '\"ogeni\"' ORDER BY rowid"),
              (Strings{"1", "2"}));
}

TEST_F(ProfileHistory, SyncMigrationKeepsAnExistingLastSeenIdAndMapsNothingForAnEmptyProfile) {
    apply_versions("", "20260603000000");
    exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('sync.last_seen_id', '42', 'int', 5)");
    apply_versions("20260603000000", "~");
    EXPECT_EQ(one("SELECT value || ':' || updated_at FROM profile_setting WHERE key = 'sync.last_seen_id'"), "42:5");
    EXPECT_EQ(one("SELECT count(*) FROM sync_id_map"), "0");
}

}  // namespace
}  // namespace larkspin
