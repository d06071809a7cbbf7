// What a fresh profile database holds and how its triggers and constraints
// behave once every profile migration has run.
#include <chrono>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "profile_migration_fixture.hpp"
#include "support/wall_clock.hpp"

namespace larkspin {
namespace {

using Strings = std::vector<std::string>;

using test::wall_clock_ms;

// Each test builds a database by running every profile migration through apply_all(), then checks
// it with plain SQL. Tests that need content call add_library() afterwards, because its inserts
// need the migrated tables. Statements expected to succeed go through exec(). Expected refusals go
// through conn_->exec(), whose result can be inspected. Results are read back as text with one()
// and column(), often with several columns joined into one string so that a single comparison
// covers them all. The tests go from seeded rows and generated ids to the search index, deletions
// and forbidden values.
class FreshProfile : public test::ProfileMigrations {
protected:
    // One library with one folder, an artist, an album and two tracks.
    void add_library() {
        // Parents come before children because foreign keys are enforced: a track can be inserted
        // only once its library, folder, album and artist exist. The ids are fixed so that tests
        // can name rows directly, and later tests rely on these exact paths, hashes and canonical
        // names when they provoke duplicates or compare snapshots.
        exec(R"sql(
            INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1);
            INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/music');
            INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Sigur Rós', 'sigur ros');
            INSERT INTO album (id, title, canonical_title, artist_id) VALUES (1, 'Ágætis byrjun', 'agaetis byrjun', 1);
            INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,
                               album_id, primary_artist, duration_ms, added_at)
                VALUES (1, 1, 1, '/music/svefn.flac', 'h1', 10, 5, 'Svefn-g-englar', 1, 1, 600000, 1),
                       (2, 1, 1, '/music/staralfur.flac', 'h2', 10, 5, 'Starálfur', 1, 1, 400000, 1);
        )sql");
    }
};

TEST_F(FreshProfile, HoldsTheSeededSettingsAndDigestCountersAndNothingElse) {
    // Rounded down to a whole second, since the stamps are too. With the clock at 12345 ms, a
    // migration in the same second stamps 12000, which is below the raw reading but not below the
    // rounded 12000. The upper bound needs no rounding, because rounding down can't push a stamp
    // past it.
    const std::int64_t before = wall_clock_ms() / 1000 * 1000;
    apply_all();
    const std::int64_t after = wall_clock_ms();

    // Compares the complete ordered list, so an additional setting fails the test just as a
    // missing one does. Key, value and type are joined because a changed default or type matters
    // as much as a changed key.
    EXPECT_EQ(column("SELECT key || '=' || value || ':' || value_type FROM profile_setting ORDER BY key"),
              (Strings{"player.last_position_ms=0:int", "player.last_track_id=0:int", "player.repeat_mode=off:string",
                       "player.shuffle=false:bool", "player.volume=80:int", "queue.current_index=0:int",
                       "sync.last_seen_id=0:int"}));
    // Stamped with the migration time in whole seconds.
    for (const auto& stamp : column("SELECT updated_at FROM profile_setting")) {
        const std::int64_t ms = std::stoll(stamp);
        EXPECT_EQ(ms % 1000, 0) << stamp;
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
    }
    // A digest counter must exist for each of these entities from the start, at version 0. A new
    // entity added by a migration has to be added here as well.
    EXPECT_EQ(column("SELECT entity || '=' || version FROM metadata_digest_version ORDER BY entity"),
              (Strings{"library=0", "liked_track=0", "playlist=0", "playlist_track=0", "track=0", "track_rating=0"}));
    // The table name is appended to the query and printed on failure, so one loop can cover
    // ordinary tables and the search index alike.
    for (const char* table : {"library", "track", "playlist", "playlist_track", "playlist_placeholder", "queue_item",
                              "sidebar_pin", "play_event", "liked_track", "sync_id_map", "track_fts"}) {
        EXPECT_EQ(one(std::string("SELECT count(*) FROM ") + table), "0") << table;
    }
    // The holding tables of the rebuilds are gone.
    EXPECT_EQ(one("SELECT count(*) FROM sqlite_master WHERE name LIKE 'mig\\_%' ESCAPE '\\' OR name LIKE '%\\_new' "
                  "ESCAPE '\\'"),
              "0");
}

TEST_F(FreshProfile, NewPlaylistsAndLibrariesGetDistinctVersionFourIdsThatCannotBeCleared) {
    apply_all();
    // The third group must start with 4, the version digit, and the fourth with 8, 9, a or b, the
    // variant digit. Hex digits must be lower case, and the anchors refuse anything before or
    // after the id.
    const std::regex uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (const std::string table : {"playlist", "library"}) {
        SCOPED_TRACE(table);
        const std::string insert = "INSERT INTO " + table + " (name, created_at, updated_at) VALUES ('x', 1, 1)";
        // The insert leaves canonical_id out, so every one of these rows depends on the schema to
        // supply it.
        for (int i = 0; i < 200; ++i) exec(insert);
        const auto ids = column("SELECT canonical_id FROM " + table);
        // Exactly 200 also confirms that the table was empty beforehand; a seeded row would make
        // it 201.
        ASSERT_EQ(ids.size(), 200u);
        std::set<std::string> variants;
        for (const auto& id : ids) {
            EXPECT_TRUE(std::regex_match(id, uuid_v4)) << id;
            // Index 19 is the first character of the fourth group: 8 + 4 + 4 hex digits and three
            // dashes come before it.
            variants.insert(id.substr(19, 1));
        }
        // A set drops duplicates, so equal sizes mean that no two rows share an id.
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
        // Over 200 rows every variant digit turns up (a miss has odds below 1e-24).
        EXPECT_EQ(variants, (std::set<std::string>{"8", "9", "a", "b"}));

        // A given id is kept; changing it works; clearing it fails with the trigger's message.
        exec("INSERT INTO " + table + " (name, created_at, updated_at, canonical_id) VALUES ('y', 1, 1, 'given')");
        // An id supplied by the insert wins over a generated one, so a row can be written with an
        // identity it already has.
        EXPECT_EQ(one("SELECT canonical_id FROM " + table + " WHERE name = 'y'"), "given");
        exec("UPDATE " + table + " SET canonical_id = 'other' WHERE name = 'y'");
        // Run through conn_ so that the error can be read. The assertion has to stop the test if
        // the update succeeds, because the next check reads error(), which exists only after a
        // failure.
        auto cleared = conn_->exec("UPDATE " + table + " SET canonical_id = NULL WHERE name = 'y'");
        ASSERT_FALSE(cleared);
        // Matching the table and column in the message tells this refusal apart from a failure for
        // some other reason, such as a mistake in the SQL.
        EXPECT_NE(cleared.error().message.find(table + ".canonical_id may not be NULL"), std::string::npos)
            << cleared.error().message;
        // 'other' is still held by row 'y', so the insert breaks uniqueness. This also shows that
        // the refused clearing left the old value in place: had it become NULL, 'other' would be
        // free again.
        EXPECT_FALSE(conn_->exec("INSERT INTO " + table + " (name, created_at, updated_at, canonical_id) "
                                 "VALUES ('z', 1, 1, 'other')"));
    }
}

// The index holds copies of text from three tables, so a write to any of them has to refresh the
// affected rows. The steps build on each other: each expected string includes the effect of the
// updates before it.
TEST_F(FreshProfile, SearchIndexFollowsTracksAlbumsAndArtists) {
    apply_all();
    add_library();
    // A row of the index has the id of its track as rowid. Joining with || also shows that missing
    // parts are stored as empty text, since a single NULL column would turn the whole result into
    // NULL.
    const auto row = [this](int id) {
        return one("SELECT title || '|' || album_title || '|' || artist_name || '|' || pinyin FROM track_fts "
                   "WHERE rowid = " + std::to_string(id));
    };
    // No pinyin computed yet: the blob is two blanks.
    EXPECT_EQ(row(1), "Svefn-g-englar|Ágætis byrjun|Sigur Rós|  ");

    // Pinyin written by the backfill, one table at a time.
    exec("UPDATE track SET pinyin = 'sv' WHERE id = 1");
    // The blob is track, album and artist pinyin joined by single blanks, and a missing part still
    // keeps its blank. Here 'sv', nothing and nothing give 'sv' followed by two blanks.
    EXPECT_EQ(row(1), "Svefn-g-englar|Ágætis byrjun|Sigur Rós|sv  ");
    exec("UPDATE album SET pinyin = 'al' WHERE id = 1");
    EXPECT_EQ(row(1), "Svefn-g-englar|Ágætis byrjun|Sigur Rós|sv al ");
    // One album update must reach both tracks. Track 2 has no pinyin of its own, so its blob
    // starts with the blank that follows the empty first part.
    EXPECT_EQ(row(2), "Starálfur|Ágætis byrjun|Sigur Rós| al ");
    exec("UPDATE artist SET pinyin = 'ar' WHERE id = 1");
    EXPECT_EQ(row(2), "Starálfur|Ágætis byrjun|Sigur Rós| al ar");

    // Renames reach every track of the album or artist.
    exec("UPDATE album SET title = 'Agaetis' WHERE id = 1");
    // Only the name changes. The pinyin values written earlier stay in the index after both
    // renames, which the next two checks confirm.
    exec("UPDATE artist SET name = 'Sigur Ros' WHERE id = 1");
    EXPECT_EQ(row(1), "Svefn-g-englar|Agaetis|Sigur Ros|sv al ar");
    EXPECT_EQ(row(2), "Starálfur|Agaetis|Sigur Ros| al ar");

    // Moving a track off its album and artist empties those columns.
    exec("UPDATE track SET album_id = NULL, primary_artist = NULL, title = 'Svefn' WHERE id = 1");
    // The album and artist parts of the pinyin go together with their names, so only the track's
    // own 'sv' and the two blanks remain. The three bars in a row enclose the empty album and
    // artist columns.
    EXPECT_EQ(row(1), "Svefn|||sv  ");

    // Substrings of three characters or more match, accents folded.
    EXPECT_EQ(column("SELECT rowid FROM track_fts WHERE track_fts MATCH '\"alfur\"'"), Strings{"2"});
    // The column filter limits the match to titles. 'vef' lies inside 'Svefn', so the hit shows
    // that a match need not start at the beginning of a word.
    EXPECT_EQ(column("SELECT rowid FROM track_fts WHERE track_fts MATCH 'title:\"vef\"'"), Strings{"1"});

    // The index row must go with its track; otherwise a search would return a rowid that no track
    // has.
    exec("DELETE FROM track WHERE id = 2");
    EXPECT_EQ(column("SELECT rowid FROM track_fts"), Strings{"1"});
}

TEST_F(FreshProfile, DeletingATrackKeepsItsHistoryAndRemovesEverythingElseOfIt) {
    apply_all();
    add_library();
    // The play event copies hash, path, artist and title out of the track and artist rows, so it
    // can stand without them. The per-track tables below get a row for track 1 only, while the
    // playlist and the queue also hold track 2, which leaves an entry to check after the deletion.
    exec(R"sql(
        INSERT INTO play_event (track_id, played_at, listened_ms, snapshot_hash, snapshot_path, snapshot_artist,
                                snapshot_title)
            SELECT t.id, 100, 5000, t.file_hash, t.file_path, a.name, t.title
            FROM track t LEFT JOIN artist a ON a.id = t.primary_artist WHERE t.id = 1;
        INSERT INTO liked_track (track_id, liked_at) VALUES (1, 1);
        INSERT INTO track_analysis (track_id, bpm, analyzed_at) VALUES (1, 90, 1);
        INSERT INTO mood_override (mood, track_id, kind, added_at) VALUES ('chill', 1, 'include', 1);
        INSERT INTO track_canvas (track_id, hash, created_at) VALUES (1, 'c', 1);
        INSERT INTO track_tag (track_id, key, value) VALUES (1, 'ISRC', 'X');
        INSERT INTO track_credit (track_id, role, name, position) VALUES (1, 'composer', 'Jónsi', 0);
        INSERT INTO playlist (id, name, created_at, updated_at) VALUES (1, 'P', 1, 1);
        INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, 1, 0, 1), (1, 2, 1, 1);
        INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (1, 0, 'album', 1), (2, 1, 'album', 1);
        INSERT INTO track_artist (track_id, artist_id) VALUES (1, 1);
        INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Post-rock', 'post-rock');
        INSERT INTO track_genre (track_id, genre_id) VALUES (1, 1);
    )sql");
    // Only the track is deleted here. Whatever else disappears must do so through the schema's own
    // rules.
    exec("DELETE FROM track WHERE id = 1");

    // quote() turns the NULL track id into the text NULL. Without it the NULL would swallow the
    // whole joined string and hide the snapshot values.
    EXPECT_EQ(column("SELECT quote(track_id) || '|' || snapshot_hash || '|' || snapshot_path || '|' || "
                     "snapshot_artist || '|' || snapshot_title FROM play_event"),
              Strings{"NULL|h1|/music/svefn.flac|Sigur Rós|Svefn-g-englar"});
    // Each of these tables held a single row, belonging to track 1, so a count of 0 is enough to
    // show that it went.
    for (const char* table : {"liked_track", "track_analysis", "mood_override", "track_canvas", "track_tag",
                              "track_credit", "track_artist", "track_genre"}) {
        EXPECT_EQ(one(std::string("SELECT count(*) FROM ") + table), "0") << table;
    }
    // The remaining entries keep their positions.
    EXPECT_EQ(column("SELECT track_id || '@' || position FROM playlist_track"), Strings{"2@1"});
    // Track 2 stays at position 1 and nothing moves up to 0, so readers of the queue must accept a
    // gap at the front.
    EXPECT_EQ(column("SELECT track_id || '@' || position FROM queue_item"), Strings{"2@1"});

    // A library goes with its folders and tracks; the history stays.
    exec("DELETE FROM library WHERE id = 1");
    EXPECT_EQ(one("SELECT count(*) FROM track"), "0");
    EXPECT_EQ(one("SELECT count(*) FROM library_folder"), "0");
    // The event lost its track id in the first deletion, so nothing links it to the library any
    // more.
    EXPECT_EQ(one("SELECT count(*) FROM play_event"), "1");
}

TEST_F(FreshProfile, ParentsLeaveNoDependentRowsBehind) {
    apply_all();
    add_library();
    // The similar-artist rows point both ways between artists 1 and 2, so that deleting artist 2
    // tests both columns. The pins are inserted in the order playlist, album, artist, which the
    // query ordered by id depends on. Track 2 moves to a second folder, so that folder can be
    // deleted without touching track 1.
    exec(R"sql(
        INSERT INTO artist (id, name, canonical_name) VALUES (2, 'Jónsi', 'jonsi');
        INSERT INTO artist_similar_custom (artist_id, similar_artist_id, position) VALUES (1, 2, 0), (2, 1, 0);
        INSERT INTO playlist (id, name, created_at, updated_at) VALUES (1, 'P', 1, 1);
        INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, 1, 0, 1);
        INSERT INTO playlist_placeholder (playlist_id, position, title, source, added_at) VALUES (1, 1, 'Gone', 'm3u', 1);
        INSERT INTO sidebar_pin (playlist_id, pinned_at) VALUES (1, 1);
        INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (1, 2);
        INSERT INTO sidebar_pin (artist_id, pinned_at) VALUES (2, 3);
        INSERT INTO album_motion_artwork (album_id, hash, created_at) VALUES (1, 'm', 1);
        INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'a', 'jpg', 'folder', 1);
        UPDATE album SET artwork_id = 1;
        UPDATE track SET artwork_id = 1;
        UPDATE artist SET artwork_id = 1, background_artwork_id = 1;
        INSERT INTO library_folder (id, library_id, path) VALUES (2, 1, '/other');
        UPDATE track SET folder_id = 2 WHERE id = 2;
    )sql");
    exec("DELETE FROM playlist WHERE id = 1");
    EXPECT_EQ(one("SELECT count(*) FROM playlist_track"), "0");
    EXPECT_EQ(one("SELECT count(*) FROM playlist_placeholder"), "0");
    // An album pin yields its album id, '1'. For an artist pin album_id is NULL, so coalesce()
    // falls through to 'artist 2'. The playlist pin is missing because it went with its playlist.
    EXPECT_EQ(column("SELECT coalesce(album_id, 'artist ' || artist_id) FROM sidebar_pin ORDER BY id"),
              (Strings{"1", "artist 2"}));

    // Artwork is shared by reference, so deleting it clears the links and leaves the tracks and
    // artists in place.
    exec("DELETE FROM artwork");
    EXPECT_EQ(one("SELECT count(*) FROM track WHERE artwork_id IS NOT NULL"), "0");
    // Both columns pointed at the same artwork, and each must be cleared by itself.
    EXPECT_EQ(one("SELECT quote(artwork_id) || quote(background_artwork_id) FROM artist WHERE id = 1"), "NULLNULL");

    exec("DELETE FROM album WHERE id = 1");
    EXPECT_EQ(one("SELECT count(*) FROM album_motion_artwork"), "0");
    // Tracks outlive their album and only lose the link to it, unlike the motion artwork, which
    // goes with it.
    EXPECT_EQ(one("SELECT count(*) FROM track WHERE album_id IS NOT NULL"), "0");
    exec("DELETE FROM artist WHERE id = 2");
    // Artist 2 was the owner in one row and the similar artist in the other, so an empty table
    // means that both references cascade.
    EXPECT_EQ(one("SELECT count(*) FROM artist_similar_custom"), "0");
    EXPECT_EQ(one("SELECT count(*) FROM sidebar_pin"), "0");

    exec("DELETE FROM library_folder WHERE id = 2");
    // Deleting a folder leaves its track in the library without a folder, whereas deleting the
    // library removes the tracks too.
    EXPECT_EQ(one("SELECT quote(folder_id) FROM track WHERE id = 2"), "NULL");
}

TEST_F(FreshProfile, RefusesWhatItsConstraintsForbid) {
    apply_all();
    add_library();
    // These rows exist to be collided with: uniqueness rules need an earlier row, and an UPDATE
    // can be refused only if it touches one.
    exec(R"sql(
        INSERT INTO playlist (id, name, created_at, updated_at) VALUES (1, 'P', 1, 1);
        INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, 1, 0, 1);
        INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (1, 0, 'manual', 1);
        INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (1, 1);
        INSERT INTO track_tag (track_id, key, value) VALUES (1, 'Composer', 'A');
        UPDATE artist SET mbid = 'm-1' WHERE id = 1;
    )sql");
    // Each entry pairs a label for the failure message with a statement that must fail. Values
    // outside the rule under test are kept valid where they could interfere: the unknown queue
    // source uses track 2 at the free position 1, so a taken position can't be what refuses it.
    // Keep to that when adding entries, or a check may pass for the wrong reason.
    const std::pair<const char*, const char*> refused[] = {
        {"same file twice in one library",
         "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at) "
         "VALUES (1, '/music/svefn.flac', 'h', 1, 1, 't', 1, 1)"},
        {"second artist with a canonical name", "INSERT INTO artist (name, canonical_name) VALUES ('S', 'sigur ros')"},
        {"second artist with an mbid", "INSERT INTO artist (name, canonical_name, mbid) VALUES ('S', 's', 'm-1')"},
        {"artwork source outside its list",
         "INSERT INTO artwork (hash, format, source, created_at) VALUES ('z', 'png', 'web', 1)"},
        {"artist role outside its list", "INSERT INTO track_artist (track_id, artist_id, role) VALUES (1, 1, 'dj')"},
        {"track twice in a playlist",
         "INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, 1, 5, 1)"},
        {"placeholder source outside its list",
         "INSERT INTO playlist_placeholder (playlist_id, position, title, source, added_at) VALUES (1, 0, 't', 'xspf', 1)"},
        {"queue source outside its list",
         "INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (2, 1, 'search', 1)"},
        {"two queue entries at one position",
         "INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (2, 0, 'album', 1)"},
        {"queued by hand neither 0 nor 1",
         "INSERT INTO queue_item (track_id, position, source_type, added_at, queued_by_hand) VALUES (2, 3, 'album', 1, 2)"},
        {"setting value type outside its list",
         "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('k', 'v', 'xml', 1)"},
        {"setting without a key",
         "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (NULL, 'v', 'string', 1)"},
        {"playlist colour mode outside its list", "UPDATE playlist SET color_mode = 'random'"},
        {"pin with no target", "INSERT INTO sidebar_pin (pinned_at) VALUES (1)"},
        {"pin with two targets", "INSERT INTO sidebar_pin (album_id, artist_id, pinned_at) VALUES (1, 1, 1)"},
        {"second pin of one album", "INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (1, 2)"},
        {"mood outside its list",
         "INSERT INTO mood_override (mood, track_id, kind, added_at) VALUES ('sad', 1, 'include', 1)"},
        {"mood decision outside its list",
         "INSERT INTO mood_override (mood, track_id, kind, added_at) VALUES ('focus', 1, 'maybe', 1)"},
        {"custom tag key differing only in case", "INSERT INTO track_tag (track_id, key, value) VALUES (1, 'COMPOSER', 'B')"},
        {"like of a track that does not exist", "INSERT INTO liked_track (track_id, liked_at) VALUES (99, 1)"},
    };
    // EXPECT rather than ASSERT, so one accepted statement doesn't hide the results of those after
    // it. A refused statement leaves no row behind, so the entries all see the same starting data.
    for (const auto& [what, sql] : refused) EXPECT_FALSE(conn_->exec(sql)) << what;

    // What the schema lets through on purpose.
    exec("INSERT INTO library (id, name, created_at, updated_at) VALUES (2, 'Other', 1, 1)");
    // The path is the one track 1 already has in library 1. File paths are unique within a
    // library, not across the database.
    exec("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at) "
         "VALUES (2, '/music/svefn.flac', 'h', 1, 1, 't', 1, 1)");
    // Both artists have a NULL mbid, and a unique index treats NULLs as distinct, so any number of
    // artists may lack one.
    exec("INSERT INTO artist (name, canonical_name, mbid) VALUES ('A', 'a', NULL), ('B', 'b', NULL)");
    exec("UPDATE track SET rating = 9 WHERE id = 1");  // the writers range-check ratings, not the schema
    // The key was stored as 'Composer' and is found as 'composer', because the column compares
    // without regard to case. The value is still 'A', so the refused 'COMPOSER' insert changed
    // nothing.
    EXPECT_EQ(one("SELECT value FROM track_tag WHERE key = 'composer'"), "A");
    // The playlist was inserted without these columns, so the result is their defaults: 'auto', 1
    // and 0. The refused change of colour mode left no trace.
    EXPECT_EQ(one("SELECT color_mode || cover_is_auto || is_smart FROM playlist"), "auto10");
}

}  // namespace
}  // namespace larkspin
