// The profile migrations of the companion-server mirror, the credential table
// and the per-profile services (podcasts, network sources, tag workshop,
// enrichment, release radar): what an older database keeps across them and
// what the finished schema refuses or cascades.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "profile_migration_fixture.hpp"

namespace larkspin {
namespace {

using Strings = std::vector<std::string>;

// Two kinds of check run on the profile schema. The first test stops the migrations at chosen
// versions with apply_versions(), writes rows as an older database would hold them, and then
// continues, to see what later steps keep, reset or drop. The others migrate fully with
// apply_all(), add a small library, and then try forbidden statements or delete parent rows. The
// order of calls matters throughout, since rows can be written only once their tables exist and
// each stage relies on what the previous one left.
class SyncMigrations : public test::ProfileMigrations {
protected:
    // A library with one artist, one album, one genre and two tracks.
    void add_library() {
        // The artist, album and genre come first because the tracks and later rows refer to them.
        // Both tracks share one album and artist, so a test can delete track 1 and still have
        // track 2 attached to the same parents.
        exec(R"sql(
            INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1);
            INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Low', 'low');
            INSERT INTO album (id, title, canonical_title, artist_id) VALUES (1, 'Things', 'things', 1);
            INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Slowcore', 'slowcore');
            INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,
                               primary_artist, duration_ms, added_at)
                VALUES (1, 1, '/m/a.flac', 'h1', 10, 5, 'A', 1, 1, 1000, 1),
                       (2, 1, '/m/b.flac', 'h2', 10, 5, 'B', 1, 1, 1000, 1);
        )sql");
    }
};

// Each apply_versions() call starts at the version where the last one ended, so rows inserted in
// between meet exactly the migrations that follow. Moving an insert to another stage would change
// which steps it goes through.
TEST_F(SyncMigrations, AnOlderDatabaseKeepsItsSignInsAndMirrorRowsAndLosesOnlyWhatTheStepsDrop) {
    apply_versions("", "20260510221047");
    // The credential is written by column position: provider, user name, two encrypted blobs,
    // expiry, created and updated. The numbers 5, 1 and 2 all differ, so a rebuild that swapped
    // columns would show up in the comparison.
    exec(R"sql(
        INSERT INTO auth_credential VALUES ('lastfm', 'ann', x'0102', x'03', 5, 1, 2);
        INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('ui.show_spotify', 'true', 'bool', 1);
    )sql");

    // Both provider-check rebuilds copy every column of every row.
    apply_versions("20260510221047", "20260824210000");
    // The columns are joined without separators, with blobs as hex: 'lastfm', 'ann', '0102', '03',
    // 5, 1 and 2 give lastfmann010203512. No value is NULL, which would have blanked the whole
    // result.
    EXPECT_EQ(one("SELECT provider || username || hex(token_encrypted) || hex(refresh_token_encrypted) || expires_at "
                  "|| created_at || updated_at FROM auth_credential"),
              "lastfmann010203512");
    // These inserts need the rebuilt table, and they also show that user name, refresh token and
    // expiry may be NULL. The remote track is written before the in_catalogue column is checked,
    // so it stands for a row that was there before the catalogue mirror.
    exec(R"sql(
        INSERT INTO auth_credential VALUES ('spotify', NULL, x'04', NULL, NULL, 1, 1);
        INSERT INTO auth_credential VALUES ('larkspin_server', 'ann', x'05', x'06', 9, 1, 1);
        INSERT INTO remote_track (remote_id, title, cached_at) VALUES ('t1', 'Seen in a playlist', 1);
    )sql");

    // Tracks seen before the catalogue mirror came from user data only.
    apply_versions("20260824210000", "20260826180000");
    EXPECT_EQ(one("SELECT in_catalogue FROM remote_track"), "0");
    // Both rows get a mirrored_at value here, 7 and 8, so the next stage can tell a time that was
    // reset from one that was kept.
    exec(R"sql(
        INSERT INTO remote_album (remote_id, title, song_count, mirrored_at) VALUES ('al1', 'Things', 3, 7);
        INSERT INTO remote_library (remote_id, name, mirrored_at) VALUES ('lib1', 'Main', 8);
    )sql");

    // The sort keys need a new walk of every album; the Spotify sign-in and
    // its sidebar switch go; libraries keep their sweep time.
    apply_versions("20260826180000", "20261116120000");
    // NULL marks the album as not mirrored yet. The 7 written above has to be gone, or the walk
    // could take the album for finished and leave its sort keys unfilled.
    EXPECT_EQ(one("SELECT quote(mirrored_at) FROM remote_album"), "NULL");
    // The library's 8 survives, while the events cursor starts as NULL. quote() is needed for the
    // cursor only, since a bare NULL would turn the joined string into NULL.
    EXPECT_EQ(one("SELECT mirrored_at || '/' || quote(events_cursor) FROM remote_library"), "8/NULL");
    // The other two sign-ins must come through the removal of the third. Their tokens can't be
    // recreated from anything else in the database.
    EXPECT_EQ(column("SELECT provider FROM auth_credential ORDER BY provider"), (Strings{"larkspin_server", "lastfm"}));
    EXPECT_EQ(one("SELECT count(*) FROM profile_setting WHERE key = 'ui.show_spotify'"), "0");
    // A setting that has nothing to do with the removed provider is still there, so the migration
    // deletes by key and doesn't empty the table.
    EXPECT_EQ(one("SELECT count(*) FROM profile_setting WHERE key = 'player.volume'"), "1");
    // Sets the time again so that the last stage has something to clear. Without this line the
    // next NULL check would pass on the earlier reset alone.
    exec("UPDATE remote_album SET mirrored_at = 9");

    // The clip columns need one more walk.
    apply_versions("20261116120000", "~");
    EXPECT_EQ(one("SELECT quote(mirrored_at) FROM remote_album"), "NULL");
    // An existing track gets NULL for has_clip, meaning not known yet, which differs from a 0 that
    // says there is no clip. Its title is untouched.
    EXPECT_EQ(one("SELECT quote(has_clip) || title FROM remote_track"), "NULLSeen in a playlist");

    // The check still lists the provider that is no longer written.
    exec("INSERT INTO auth_credential VALUES ('spotify', NULL, x'07', NULL, NULL, 1, 1)");
    // The row has the same shape as the one accepted just before, and only the provider differs,
    // so the provider check must be what refuses it. The accepted row doesn't clash with the
    // earlier sign-in of that provider, because a migration has deleted it.
    EXPECT_FALSE(conn_->exec("INSERT INTO auth_credential VALUES ('tidal', NULL, x'07', NULL, NULL, 1, 1)"));
}

TEST_F(SyncMigrations, RefusesWhatTheConstraintsForbidAndAcceptsWhatTheyAllow) {
    apply_all();
    add_library();
    // Digest columns take exactly 64 characters. The second string is one short and tests the edge
    // of that length check.
    const std::string hash64(64, 'a');
    const std::string hash63(63, 'a');
    // Several refused statements are UPDATEs without a WHERE clause. On an empty table these would
    // succeed without touching a row, so each target needs its row here. The binding has an
    // account and a device but no user name, which is what makes switching it to the Subsonic
    // flavour fail.
    exec(R"sql(
        INSERT INTO remote_binding (id, server_url, flavour, account_id, device_id, created_at, updated_at)
            VALUES (1, 'https://s', 'larkspin', 'acc', 'dev', 1, 1);
        INSERT INTO remote_queue (id, updated_at) VALUES (1, 1);
        INSERT INTO remote_mutation (operation_id, kind, payload, created_at) VALUES ('op-1', 'scrobble', '{}', 1);
        INSERT INTO sync_pending_op (operation_id, lamport_ts, entity, entity_id, op, created_at)
            VALUES ('p-1', 1, 'track', 'h1', 'set', 1);
        INSERT INTO podcast_channel (id, feed_key, title, created_at, updated_at) VALUES (1, 'feed', 'Pod', 1, 1);
        INSERT INTO podcast_episode (channel_id, item_key, title, first_seen_at, updated_at) VALUES (1, 'e1', 'E', 1, 1);
        INSERT INTO network_source (uuid, kind, name, endpoint, created_at) VALUES ('u1', 'webdav', 'D', 'https://d', 1);
        INSERT INTO remote_playlist (remote_id, name) VALUES ('p', 'P');
    )sql");
    // Takes server track r1 for local track 1. Later entries use track 2 with r2 when only the
    // proof should be wrong, and track 2 with r1 when the server track should be the clash.
    exec("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
         "confirmed_at, verified_at) VALUES (1, 'r1', 'exact_full_hash', '" + hash64 + "', 'confirmed', 1, 1)");

    // The statements are std::string here because some are put together with the digests at run
    // time. Entries change one thing at a time: the second pending op has a new operation id and
    // entity id, so the repeated lamport stamp 1 is the clash. The logical clock value 2147483648
    // is one more than the largest signed 32-bit number.
    const std::pair<const char*, std::string> refused[] = {
        {"exact-hash link with a 63-character proof",
         "INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
         "confirmed_at, verified_at) VALUES (2, 'r2', 'exact_full_hash', '" + hash63 + "', 'confirmed', 1, 1)"},
        {"exact-hash link without a proof",
         "INSERT INTO remote_track_link (local_track_id, remote_track_id, method, status, confirmed_at, verified_at) "
         "VALUES (2, 'r2', 'exact_full_hash', 'confirmed', 1, 1)"},
        {"server track linked from a second local track",
         "INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
         "confirmed_at, verified_at) VALUES (2, 'r1', 'exact_full_hash', '" + hash64 + "', 'confirmed', 1, 1)"},
        {"link preference outside its list",
         "UPDATE remote_track_link SET playback_preference = 'either'"},
        {"rejection proof kind outside its list",
         "INSERT INTO remote_track_match_rejection VALUES (1, 'r9', 'isrc', 'x', 1)"},
        {"second binding row",
         "INSERT INTO remote_binding (id, server_url, flavour, username, created_at, updated_at) "
         "VALUES (2, 'https://t', 'subsonic', 'ann', 1, 1)"},
        {"own-server binding without a device", "UPDATE remote_binding SET device_id = NULL"},
        {"Subsonic binding without a user name", "UPDATE remote_binding SET flavour = 'subsonic'"},
        {"binding flavour outside its list", "UPDATE remote_binding SET flavour = 'ampache'"},
        {"negative journal position", "UPDATE remote_binding SET cursor = -1"},
        {"second saved queue", "INSERT INTO remote_queue (id, updated_at) VALUES (2, 1)"},
        {"rating of 0", "INSERT INTO remote_rating VALUES ('track', 't1', 0, 1)"},
        {"negative playlist position",
         "INSERT INTO remote_playlist_track VALUES ('p', -1, 't1')"},
        {"mutation with a reused operation id",
         "INSERT INTO remote_mutation (operation_id, kind, payload, created_at) VALUES ('op-1', 'scrobble', '{}', 2)"},
        {"negative attempt count", "UPDATE remote_mutation SET attempt_count = -1"},
        {"logical clock beyond 32 bits", "UPDATE sync_pending_op SET hlc_logical = 2147483648"},
        {"pending op with a reused lamport stamp",
         "INSERT INTO sync_pending_op (operation_id, lamport_ts, entity, entity_id, op, created_at) "
         "VALUES ('p-2', 1, 'track', 'h2', 'set', 1)"},
        {"download with a short digest",
         "INSERT INTO remote_track_download VALUES ('r1', '/d/r1.flac', '" + hash63 + "', 10, 1)"},
        {"empty download",
         "INSERT INTO remote_track_download VALUES ('r1', '/d/r1.flac', '" + hash64 + "', 0, 1)"},
        {"local digest of 63 characters",
         "INSERT INTO local_full_hash VALUES (1, '" + hash63 + "', 10, 5, 1)"},
        {"clip flag neither 0 nor 1",
         "INSERT INTO remote_track (remote_id, title, cached_at, has_clip) VALUES ('t2', 'T', 1, 2)"},
        {"negative album song count",
         "INSERT INTO remote_album (remote_id, title, song_count) VALUES ('al', 'A', -1)"},
        {"second channel with one feed key",
         "INSERT INTO podcast_channel (feed_key, title, created_at, updated_at) VALUES ('feed', 'Again', 1, 1)"},
        {"second episode with one item key",
         "INSERT INTO podcast_episode (channel_id, item_key, title, first_seen_at, updated_at) "
         "VALUES (1, 'e1', 'Again', 1, 1)"},
        {"second WebDAV source on one address",
         "INSERT INTO network_source (uuid, kind, name, endpoint, created_at) VALUES ('u2', 'webdav', 'D', 'https://d', 1)"},
        {"network source kind outside its list",
         "INSERT INTO network_source (uuid, kind, name, endpoint, created_at) VALUES ('u3', 'ftp', 'F', 'f', 1)"},
        {"scrobble provider outside its list",
         "INSERT INTO scrobble_queue (provider, track_id, played_at, listened_ms, created_at) "
         "VALUES ('spotify', 1, 1, 1, 1)"},
        {"album decision status outside its list",
         "INSERT INTO musicbrainz_album (album_id, status, matched_at) VALUES (1, 'maybe', 1)"},
        {"artist decision status outside its list",
         "INSERT INTO musicbrainz_artist (artist_id, status, matched_at) VALUES (1, 'maybe', 1)"},
    };
    // Every statement is tried even if an earlier one is wrongly accepted, and the label names the
    // rule that didn't hold.
    for (const auto& [what, sql] : refused) EXPECT_FALSE(conn_->exec(sql)) << what;

    // What the schema lets through on purpose.
    exec(R"sql(
        INSERT INTO network_source (uuid, kind, name, endpoint, share, created_at)
            VALUES ('s1', 'smb', 'Music', 'nas', 'music', 1), ('s2', 'smb', 'Films', 'nas', 'films', 1);
        INSERT INTO remote_favorite VALUES ('podcast', 'x1', 1);
        INSERT INTO remote_playlist_track VALUES ('p', 0, 't1'), ('p', 1, 't1');
        INSERT INTO tag_workshop_batch (id, created_at) VALUES (1, 1);
        INSERT INTO tag_workshop_file (batch_id, track_id, file_path, status) VALUES (1, 1, '/m/a.flac', 'interrupted');
    )sql");
    // The same server track sits at positions 0 and 1, so a mirrored playlist may repeat a track.
    // Code that looks up an entry needs the position, not just the track id.
    EXPECT_EQ(one("SELECT count(*) FROM remote_playlist_track"), "2");
    // The batch was inserted without a label. Comparing NULL with text gives NULL and not 1, so
    // this result means that the column has a non-NULL default.
    EXPECT_EQ(one("SELECT label = '' FROM tag_workshop_batch"), "1");
    // The link was inserted without a preference, so this is the default, and the refused change
    // to 'either' didn't alter it.
    EXPECT_EQ(one("SELECT playback_preference FROM remote_track_link"), "local_first");

    // Channel and episode ids are never given out twice.
    exec("DELETE FROM podcast_channel");
    // Episodes go with their channel. The table has to be empty here, or the final query would
    // return more than one row.
    EXPECT_EQ(one("SELECT count(*) FROM podcast_episode"), "0");
    // The same feed key is accepted again because its old channel is gone. No id is given, so the
    // database picks one: 2 and not 1, although the table is empty.
    exec("INSERT INTO podcast_channel (feed_key, title, created_at, updated_at) VALUES ('feed', 'Pod', 1, 1)");
    // Naming channel 2 only works because id 1 isn't handed out again; with a reused id the
    // foreign key would refuse this row.
    exec("INSERT INTO podcast_episode (channel_id, item_key, title, first_seen_at, updated_at) "
         "VALUES (2, 'e1', 'E', 1, 1)");
    // The episode gets id 2 as well. The duplicate episode refused earlier used up no id,
    // otherwise this would be 3.
    EXPECT_EQ(one("SELECT channel_id || '/' || id FROM podcast_episode"), "2/2");
}

// Deletes go from the track up to the album and then the artist, with checks after each, so a row
// that vanishes can be put down to the parent just removed. Deleting the artist first would mix
// these effects.
TEST_F(SyncMigrations, DeletingParentsTakesTheirDependentRowsAlong) {
    apply_all();
    add_library();
    const std::string hash64(64, 'b');
    // The matched recording belongs to track 2 and album 1 on purpose: it outlives the deletion of
    // track 1, so the album has to be what removes it. The workshop rows form a chain from batch
    // to file to field, and the share has a single track.
    exec(R"sql(
        INSERT INTO musicbrainz_album (album_id, status, matched_at) VALUES (1, 'applied', 1);
        INSERT INTO musicbrainz_track (track_id, album_id, recording_mbid, score) VALUES (2, 1, 'rec', 0.9);
        INSERT INTO musicbrainz_filled_genre VALUES (1, 1);
        INSERT INTO musicbrainz_artist (artist_id, status, matched_at) VALUES (1, 'review', 1);
        INSERT INTO release_radar_artist (artist_id) VALUES (1);
        INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, discovered_at)
            VALUES ('rg', 1, 'New', 'Low', '2026', 1);
        INSERT INTO network_cover_seen VALUES (1, 'cover.jpg', 10, 1);
        INSERT INTO tag_workshop_batch (id, created_at) VALUES (1, 1);
        INSERT INTO tag_workshop_file (id, batch_id, track_id, file_path) VALUES (1, 1, 1, '/m/a.flac');
        INSERT INTO tag_workshop_field (file_id, field, new_value) VALUES (1, 'title', 'A');
        INSERT INTO scrobble_queue (provider, track_id, played_at, listened_ms, created_at)
            VALUES ('lastfm', 1, 1, 1, 1);
        INSERT INTO remote_track_match_rejection VALUES (1, 'r9', 'exact_full_hash', 'x', 1);
        INSERT INTO remote_share (remote_id) VALUES ('local:1');
        INSERT INTO remote_share_track VALUES ('local:1', 0, 'r1');
    )sql");
    // This link and the digest below hang on track 1. They are separate statements because the
    // 64-character value is inserted from a variable.
    exec("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
         "confirmed_at, verified_at) VALUES (1, 'r1', 'exact_full_hash', '" + hash64 + "', 'confirmed', 1, 1)");
    exec("INSERT INTO local_full_hash VALUES (1, '" + hash64 + "', 10, 5, 1)");

    // Track 2 stays, so the album and artist keep a track while the rows of track 1 are checked.
    exec("DELETE FROM track WHERE id = 1");
    // Each of these tables held one row, for track 1, so 0 means that the deletion reached it.
    for (const char* table : {"remote_track_link", "remote_track_match_rejection", "local_full_hash",
                              "musicbrainz_filled_genre", "scrobble_queue"}) {
        EXPECT_EQ(one(std::string("SELECT count(*) FROM ") + table), "0") << table;
    }
    // The journal outlives the track: an undo rewrites the file by its path.
    EXPECT_EQ(one("SELECT quote(track_id) || file_path FROM tag_workshop_file"), "NULL/m/a.flac");

    exec("DELETE FROM album WHERE id = 1");
    // Track 2 still exists at this point, so the row went through its album reference.
    EXPECT_EQ(one("SELECT count(*) FROM musicbrainz_track"), "0");
    EXPECT_EQ(one("SELECT count(*) FROM network_cover_seen"), "0");
    exec("DELETE FROM artist WHERE id = 1");
    // Both release radar tables are checked because the release also names the artist, and each
    // table must be emptied by this one deletion.
    for (const char* table : {"musicbrainz_artist", "release_radar_artist", "release_radar_release"}) {
        EXPECT_EQ(one(std::string("SELECT count(*) FROM ") + table), "0") << table;
    }
    // The batch is two levels above the field: its file goes with it, and the field goes with the
    // file. The file's missing track doesn't get in the way.
    exec("DELETE FROM tag_workshop_batch");
    EXPECT_EQ(one("SELECT count(*) FROM tag_workshop_field"), "0");
    exec("DELETE FROM remote_share");
    // The share was keyed by text and has no link to the local library, so only its own deletion
    // removes its track entry.
    EXPECT_EQ(one("SELECT count(*) FROM remote_share_track"), "0");
}

}  // namespace
}  // namespace larkspin
