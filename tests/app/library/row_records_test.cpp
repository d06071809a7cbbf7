// The library, listening, queue, podcast and DLNA row records read from real statements: a NULL
// reads as no value, 0 or "" and never fails (but in a library track's required fields); a value
// of another storage class fails the row with an error naming the column; a placeholder read by
// a query that does not compute its neighbouring track has none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/discovery/wrapped/wrapped_records.hpp"
#include "app/dlna/cds/track_row.hpp"
#include "app/library/browse/albums.hpp"
#include "app/library/browse/detail_rows.hpp"
#include "app/library/browse/flat_rows.hpp"
#include "app/library/browse/library_albums.hpp"
#include "app/library/browse/row_columns.hpp"
#include "app/library/folders/folder_records.hpp"
#include "app/library/mood/mood_rows.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "app/playlists/import/import_records.hpp"
#include "app/podcast/store_rows.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/enrichment/decision_records.hpp"
#include "core/repository/queue_mix_rows.hpp"
#include "core/repository/stats_rows.hpp"
#include "core/repository/track_dto.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/wire.hpp"

namespace larkspin {
namespace {

// Runs hand-written SELECTs of literals through the application's row readers and compares the
// outcome as plain text. A reader method takes the SQL, prepares it on the shared connection,
// decodes the rows into the given record type and returns either their JSON or the decoding
// error's message. Success and failure therefore share one string type, and a test can hold both
// kinds in a single table of read and wanted strings. The queries name no table, so no schema has
// to be created, but their column aliases must match the record's field names.
class RowRecords : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this runs before each one and no
    // test sees another's connection.
    void SetUp() override {
        // The special name ":memory:" gives SQLite a database without a file, which disappears
        // when the connection closes. It stays empty, because the tests select only literals.
        auto opened = db::SqliteConnection::open(":memory:");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no reader gets to use a
        // null conn. It also stops here before the next line dereferences a failed result.
        ASSERT_TRUE(opened) << opened.error().message;
        // Ownership moves out of the local result into the fixture; otherwise the connection would
        // end with this function.
        conn = std::move(*opened);
    }

    // Every row of `sql` read as Row, written as JSON; or the read's error.
    template <class Row>
    std::string read_as(const std::string& sql) {
        auto stmt = conn->prepare(sql);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string. The SQL is printed, since a typing error in a long
        // literal is the likeliest cause.
        EXPECT_TRUE(stmt) << sql;
        // EXPECT lets the function run on, so it has to leave before the failed statement is
        // dereferenced. No expected string in these tests is empty, so the comparison fails as
        // well.
        if (!stmt) return "";
        // The outcome is all or nothing: either the complete list of records or one error. With a
        // good first row and a bad second one, the message comes back and no JSON for the first.
        auto rows = db::read_rows<Row>(*stmt);
        return rows ? wire::to_json(*rows) : rows.error().message;
    }

    // The album listings' own reader: rows held flat, written as the answer writes them.
    template <class Row>
    std::string read_flat(const std::string& sql) {
        auto stmt = conn->prepare(sql);
        EXPECT_TRUE(stmt) << sql;
        if (!stmt) return "";
        // The holder is built on the prepared statement before the first step. The two names are
        // fields that the listing SELECTs here do not supply; they still appear in the JSON, as
        // false, even for a row with a hash and a format such as 'ab' and 'png'.
        library::browse::FlatRows<Row> flat(*stmt, {"artwork_has_1x", "artwork_has_2x"});
        // The row has to be read before the next step, because SQLite's column values belong to
        // the current row only. The first row that fails ends the function with its message, and
        // rows already held in flat are dropped with it.
        while (*stmt->step())
            if (auto row = flat.read(*stmt); !row) return row.error().message;
        // Writing begins only after the last row has been read, so a late error can never follow
        // half an array. A query without rows skips both loops and leaves an empty array.
        wire::JsonWriter w;
        w.begin_array();
        // Rows are addressed by their index, in the order they were read, and written straight
        // from the flat store instead of through a vector of records as in read_as.
        for (std::size_t row = 0; row < flat.size(); ++row) flat.write(w, row);
        w.end_array();
        return w.take();
    }

    // The searches' reader: one record per row, the thumbnail flags left alone.
    template <class Row>
    std::string read_except(const std::string& sql) {
        auto stmt = conn->prepare(sql);
        EXPECT_TRUE(stmt) << sql;
        if (!stmt) return "";
        // The same two fields are excluded as in read_flat, so an album row read by either method
        // has the same JSON shape, with both flags false. Only the way the rows are held differs.
        auto rows = library::browse::read_rows_except<Row>(*stmt, {"artwork_has_1x", "artwork_has_2x"});
        return rows ? wire::to_json(*rows) : rows.error().message;
    }

    // Set by SetUp and used by all three readers. Their statements are locals, so they are gone
    // before the fixture releases the connection.
    std::unique_ptr<db::SqliteConnection> conn;
};

// The track projection's 24 columns, each replaceable by name.
std::string track_row(const std::string& column = "", const std::string& value = "") {
    // The second member is SQL source, not a value: text carries its own quotes, as in 'T', and a
    // replacement is pasted in unchanged. That lets a caller pass NULL, 1.5, x'00ff' or a whole
    // CAST expression. The standard values form a valid track with its optional columns left NULL.
    const std::pair<const char*, const char*> columns[] = {
        {"id", "1"},           {"library_id", "2"},      {"title", "'T'"},        {"album_id", "NULL"},
        {"album_title", "NULL"}, {"artist_id", "NULL"},  {"artist_name", "NULL"}, {"artist_ids", "NULL"},
        {"duration_ms", "1000"}, {"track_number", "NULL"}, {"disc_number", "NULL"}, {"year", "NULL"},
        {"bitrate", "NULL"},   {"sample_rate", "NULL"},  {"channels", "NULL"},    {"bit_depth", "NULL"},
        {"codec", "NULL"},     {"musical_key", "NULL"},  {"file_path", "'/m/a.flac'"}, {"file_size", "7"},
        {"added_at", "9"},     {"artwork_hash", "NULL"}, {"artwork_format", "NULL"}, {"rating", "NULL"},
    };
    std::string sql = "SELECT ";
    for (const auto& [name, standard] : columns) {
        // "SELECT " is 7 characters long, so the size is still 7 before the first column and
        // larger after it. The comma is thus left out only once; changing the opening text means
        // changing this number.
        if (sql.size() > 7) sql += ", ";
        // A name that matches no column replaces nothing and yields the standard row, so a
        // misspelt column shows up only as an unexpected success. The default "" works the same
        // way, as no column has an empty name. The alias is kept when the value is replaced,
        // because the reader finds its columns by name.
        sql += (name == column ? value : std::string(standard)) + " AS " + name;
    }
    // There is no trailing semicolon, so callers can join two such rows with UNION ALL. The column
    // order is fixed, which keeps the two halves aligned.
    return sql;
}

// Whether NULL becomes null or a zero value depends on the record's field, not on the query: in
// the same top track row, artist_name stays null while title becomes "" and listened_ms becomes 0.
// The exact JSON also pins the names and order of the fields.
TEST_F(RowRecords, ANullReadsAsNoValueZeroOrEmptyText) {
    // The left side is the result of a read, not its SQL, so the whole table is read while it is
    // being initialised and the comparisons come afterwards. The right side is the complete JSON
    // text, so a field added to a record has to be added here too.
    const std::pair<std::string, std::string> cases[] = {
        // A folder whose watch flag was never stored is an unwatched one: 0, not false.
        {read_as<library::folders::FolderSummary>(
             "SELECT 4 AS id, '/m' AS path, NULL AS last_scanned_at, NULL AS is_watched, NULL AS track_count"),
         R"([{"id":4,"path":"/m","last_scanned_at":null,"is_watched":0,"track_count":0}])"},
        {read_as<library::folders::FolderSummary>(
             "SELECT 4 AS id, '/m' AS path, 5 AS last_scanned_at, 1 AS is_watched, 3 AS track_count"),
         R"([{"id":4,"path":"/m","last_scanned_at":5,"is_watched":1,"track_count":3}])"},
        {read_as<library::folders::FolderEntryRow>("SELECT NULL AS name, NULL AS track_count, NULL AS total_size,"
                                                   " '' AS first_rest, NULL AS artwork_hash, NULL AS artwork_format"),
         R"([{"name":"","track_count":0,"total_size":0,"first_rest":"","artwork_hash":null,"artwork_format":null}])"},
        {read_as<dlna::cds::DlnaTrackRow>(
             "SELECT 3 AS id, NULL AS title, NULL AS artist_name, NULL AS duration_ms, NULL AS file_size,"
             " NULL AS bitrate, NULL AS sample_rate, NULL AS channels, '/m/x.mp3' AS file_path, NULL AS artwork_hash,"
             " NULL AS artwork_format, NULL AS album_title, NULL AS album_id"),
         R"([{"id":3,"title":"","artist_name":null,"duration_ms":0,"file_size":0,"bitrate":null,"sample_rate":null,)"
         R"("channels":null,"file_path":"/m/x.mp3","artwork_hash":null,"artwork_format":null,"album_title":null,)"
         R"("album_id":null}])"},
        // A batch without files counts 0 in all five.
        {read_as<tag_workshop::journal::WorkshopBatchSummary>(
             "SELECT 1 AS id, 2 AS created_at, 'Fix' AS label, NULL AS release_mbid, NULL AS undone_at,"
             " NULL AS files, NULL AS written, NULL AS pending, NULL AS failed, NULL AS undone"),
         R"([{"id":1,"created_at":2,"label":"Fix","release_mbid":null,"undone_at":null,"files":0,"written":0,)"
         R"("pending":0,"failed":0,"undone":0}])"},
        {read_as<TopTrackRow>("SELECT 5 AS track_id, NULL AS title, NULL AS artist_id, NULL AS artist_name,"
                              " NULL AS artist_ids, NULL AS album_id, NULL AS album_title, 2 AS plays,"
                              " NULL AS listened_ms, NULL AS artwork_hash, NULL AS artwork_format"),
         R"([{"track_id":5,"title":"","artist_id":null,"artist_name":null,"artist_ids":null,"album_id":null,)"
         R"("album_title":null,"plays":2,"listened_ms":0,"artwork_hash":null,"artwork_format":null}])"},
        {read_as<TopArtistPictureRow>("SELECT 6 AS artist_id, NULL AS name, 1 AS plays, NULL AS listened_ms,"
                                      " NULL AS picture_url, NULL AS picture_hash"),
         R"([{"artist_id":6,"name":"","plays":1,"listened_ms":0,"picture_url":null,"picture_hash":null}])"},
        {read_as<TopAlbumRow>("SELECT 7 AS album_id, NULL AS title, NULL AS artist_id, NULL AS artist_name,"
                              " 1 AS plays, NULL AS listened_ms, NULL AS artwork_hash, NULL AS artwork_format"),
         R"([{"album_id":7,"title":"","artist_id":null,"artist_name":null,"plays":1,"listened_ms":0,)"
         R"("artwork_hash":null,"artwork_format":null}])"},
        {read_flat<library::albums::AlbumRow>(
             "SELECT 8 AS id, NULL AS title, NULL AS artist_name, NULL AS year, NULL AS track_count,"
             " NULL AS total_duration_ms, 'ab' AS artwork_hash, 'png' AS artwork_format, NULL AS max_bit_depth,"
             " NULL AS max_sample_rate"),
         R"([{"id":8,"title":"","artist_name":null,"year":null,"track_count":0,"total_duration_ms":0,)"
         R"("artwork_hash":"ab","artwork_format":"png","artwork_has_1x":false,"artwork_has_2x":false,)"
         R"("max_bit_depth":null,"max_sample_rate":null}])"},
        {read_except<library::albums::AlbumRow>(
             "SELECT 8 AS id, NULL AS title, NULL AS artist_name, NULL AS year, NULL AS track_count,"
             " NULL AS total_duration_ms, NULL AS artwork_hash, NULL AS artwork_format, NULL AS max_bit_depth,"
             " NULL AS max_sample_rate"),
         R"([{"id":8,"title":"","artist_name":null,"year":null,"track_count":0,"total_duration_ms":0,)"
         R"("artwork_hash":null,"artwork_format":null,"artwork_has_1x":false,"artwork_has_2x":false,)"
         R"("max_bit_depth":null,"max_sample_rate":null}])"},
        {read_flat<library::library_albums::LibraryAlbumRow>(
             "SELECT 'remote' AS source, 'al-1' AS id, NULL AS title, NULL AS artist_name, NULL AS year,"
             " NULL AS track_count, NULL AS total_duration_ms, 'c0ffee' AS artwork_hash, NULL AS artwork_format,"
             " NULL AS max_bit_depth, NULL AS max_sample_rate"),
         R"([{"source":"remote","id":"al-1","title":"","artist_name":null,"year":null,"track_count":0,)"
         R"("total_duration_ms":0,"artwork_hash":"c0ffee","artwork_format":null,"artwork_has_1x":false,)"
         R"("artwork_has_2x":false,"max_bit_depth":null,"max_sample_rate":null}])"},
        // The listening days, the credits and the enrichment decisions keep the same rule.
        {read_as<DayListening>("SELECT '2026-01-02' AS day, NULL AS plays, NULL AS listened_ms"),
         R"([{"day":"2026-01-02","plays":0,"listened_ms":0}])"},
        {read_as<enrichment::TrackCreditRow>(
             "SELECT 'composer' AS role, NULL AS name, NULL AS detail, NULL AS artist_mbid"),
         R"([{"role":"composer","name":"","detail":"","artist_mbid":null}])"},
        {read_as<enrichment::AlbumMatchRow>(
             "SELECT 4 AS album_id, NULL AS status, NULL AS score, NULL AS local_title, NULL AS local_artist,"
             " NULL AS local_tracks, NULL AS local_year, NULL AS release_mbid, NULL AS release_title,"
             " NULL AS release_artist, NULL AS release_country, NULL AS release_track_count,"
             " NULL AS original_date, NULL AS genres, NULL AS matched_at"),
         R"([{"album_id":4,"status":"","score":null,"local_title":"","local_artist":null,"local_tracks":0,)"
         R"("local_year":null,"release_mbid":null,"release_title":null,"release_artist":null,)"
         R"("release_country":null,"release_track_count":null,"original_date":null,"genres":null,"matched_at":0}])"},
        {read_as<enrichment::ArtistMatchRow>(
             "SELECT 5 AS artist_id, NULL AS local_name, NULL AS status, NULL AS score, NULL AS artist_mbid,"
             " NULL AS name, NULL AS disambiguation, NULL AS kind, NULL AS country, NULL AS album_evidence,"
             " NULL AS matched_at"),
         R"([{"artist_id":5,"local_name":"","status":"","score":null,"artist_mbid":null,"name":null,)"
         R"("disambiguation":null,"kind":null,"country":null,"album_evidence":0,"matched_at":0}])"},
    };
    // EXPECT goes on after a mismatch, so one run reports every record whose output differs.
    for (const auto& [read, want] : cases) EXPECT_EQ(read, want);
}

// A track always has a title, a length, a size, an adding time and a library:
// a NULL in one of them fails the row and the whole list with the column named,
// never a track shown as untitled or empty. Its optional fields read NULL as none.
TEST_F(RowRecords, ATrackWithANullWhereAValueIsRequiredFailsTheWholeList) {
    // These are the fields for which TrackDto accepts no NULL. Other records are more lenient: an
    // album page track with a NULL file_path or file_size reads as "" or 0 in the next test.
    for (const char* column : {"title", "duration_ms", "file_size", "added_at", "library_id", "file_path"}) {
        // The assertions sit in a loop, so a failure's line alone would not tell which column was
        // being tried; the trace adds its name.
        SCOPED_TRACE(column);
        // Only one column differs from the standard row. For "duration_ms" the SQL has NULL AS
        // duration_ms in place of 1000, and the other 23 columns are as usual, so the error can
        // only come from that one.
        const std::string damaged = track_row(column, "NULL");
        EXPECT_EQ(read_as<TrackDto>(damaged), std::string("error decoding column \"") + column + "\": unexpected null");
        // The good row comes first on purpose: it has been decoded by the time the second fails,
        // and the result must still be the bare error rather than a list of one. UNION ALL is
        // needed to keep both rows as they are, without the duplicate removal of UNION.
        EXPECT_EQ(read_as<TrackDto>(track_row() + " UNION ALL " + damaged),
                  std::string("error decoding column \"") + column + "\": unexpected null");
    }
    // The counterpart to the loop: the untouched row reads well, which shows that the replaced
    // value caused the failures. It also shows the optional fields as null, not as 0 or "".
    EXPECT_EQ(read_as<TrackDto>(track_row()),
              R"([{"id":1,"library_id":2,"title":"T","album_id":null,"album_title":null,"artist_id":null,)"
              R"("artist_name":null,"artist_ids":null,"duration_ms":1000,"track_number":null,"disc_number":null,)"
              R"("year":null,"bitrate":null,"sample_rate":null,"channels":null,"bit_depth":null,"codec":null,)"
              R"("musical_key":null,"file_path":"/m/a.flac","file_size":7,"added_at":9,"artwork_hash":null,)"
              R"("artwork_format":null,"rating":null}])");
}

// The album and artist pages, the genre ranking, the queue, mix and plug-in rows
// and the podcast rows keep the same rule: a NULL where a value is wanted is 0,
// false or "", never a failed query.
TEST_F(RowRecords, DetailQueueMixAndPodcastRowsReadANullAsZeroOrEmptyText) {
    namespace browse = library::browse;
    namespace podcast = podcast::store;
    // Three outcomes appear side by side. An episode's flags, such as has_enclosure, become false,
    // its position_ms becomes 0, and its duration_ms stays null, so an unknown length can be told
    // from a length of zero. An album page track reads a NULL duration_ms as 0 instead, so the
    // rule has to be looked up per record. browse::AlbumRow, with its release_date and label, is a
    // different type from library::albums::AlbumRow.
    const std::pair<std::string, std::string> cases[] = {
        {read_as<browse::AlbumRow>("SELECT 3 AS id, NULL AS title, NULL AS artist_id, NULL AS artist_name,"
                                   " NULL AS year, NULL AS release_date, NULL AS artwork_hash,"
                                   " NULL AS artwork_format, NULL AS label"),
         R"([{"id":3,"title":"","artist_id":null,"artist_name":null,"year":null,"release_date":null,)"
         R"("artwork_hash":null,"artwork_format":null,"label":null}])"},
        {read_as<browse::AlbumTrackRow>(
             "SELECT 4 AS id, NULL AS title, NULL AS artist_id, NULL AS artist_name, NULL AS artist_ids,"
             " NULL AS duration_ms, NULL AS track_number, NULL AS disc_number, NULL AS artwork_hash,"
             " NULL AS artwork_format, NULL AS file_path, NULL AS bit_depth, NULL AS sample_rate, NULL AS codec,"
             " NULL AS year, NULL AS bitrate, NULL AS channels, NULL AS musical_key, NULL AS file_size,"
             " NULL AS added_at, NULL AS rating"),
         R"([{"id":4,"title":"","artist_id":null,"artist_name":null,"artist_ids":null,"duration_ms":0,)"
         R"("track_number":null,"disc_number":null,"artwork_hash":null,"artwork_format":null,"file_path":"",)"
         R"("bit_depth":null,"sample_rate":null,"codec":null,"year":null,"bitrate":null,"channels":null,)"
         R"("musical_key":null,"file_size":0,"added_at":0,"rating":null}])"},
        {read_as<browse::ArtistRow>(
             "SELECT 5 AS id, NULL AS name, NULL AS artwork_hash, NULL AS artwork_format, NULL AS picture_url,"
             " NULL AS picture_hash, NULL AS fans_count, NULL AS bio_short, NULL AS bio_full,"
             " NULL AS background_url, NULL AS background_hash, NULL AS custom_background_hash,"
             " NULL AS custom_background_format, NULL AS track_count, NULL AS album_count"),
         R"([{"id":5,"name":"","artwork_hash":null,"artwork_format":null,"picture_url":null,)"
         R"("picture_hash":null,"fans_count":null,"bio_short":null,"bio_full":null,"background_url":null,)"
         R"("background_hash":null,"custom_background_hash":null,"custom_background_format":null,)"
         R"("track_count":0,"album_count":0}])"},
        {read_as<browse::ArtistAlbumRow>("SELECT 6 AS id, NULL AS title, NULL AS year, NULL AS track_count,"
                                         " NULL AS total_duration_ms, NULL AS artwork_hash, NULL AS artwork_format"),
         R"([{"id":6,"title":"","year":null,"track_count":0,"total_duration_ms":0,"artwork_hash":null,)"
         R"("artwork_format":null}])"},
        {read_as<TopGenre>("SELECT 7 AS genre_id, NULL AS name, NULL AS plays, NULL AS listened_ms"),
         R"([{"genre_id":7,"name":"","plays":0,"listened_ms":0}])"},
        {read_as<HandQueuedEntryRow>(
             "SELECT 8 AS track_id, NULL AS source_type, NULL AS source_id, NULL AS added_at"),
         R"([{"track_id":8,"source_type":"","source_id":null,"added_at":0}])"},
        {read_as<MixCandidateRow>("SELECT 9 AS track_id, NULL AS primary_artist, NULL AS plays, NULL AS title,"
                                  " NULL AS bit_depth, NULL AS sample_rate"),
         R"([{"track_id":9,"primary_artist":null,"plays":0,"title":"","bit_depth":null,"sample_rate":null}])"},
        {read_as<PluginArtistRow>("SELECT 10 AS id, NULL AS name, NULL AS track_count"),
         R"([{"id":10,"name":"","track_count":0}])"},
        {read_as<podcast::PodcastChannelDto>(
             "SELECT 11 AS id, NULL AS title, NULL AS description, NULL AS author, NULL AS language,"
             " NULL AS has_site_url, NULL AS artwork_hash, NULL AS artwork_path, NULL AS has_feed_address,"
             " NULL AS episode_count, NULL AS unplayed_count, NULL AS last_refreshed_at, NULL AS last_error,"
             " NULL AS playback_speed, NULL AS created_at"),
         R"([{"id":11,"title":"","description":null,"author":null,"language":null,"has_site_url":false,)"
         R"("artwork_hash":null,"artwork_path":null,"has_feed_address":false,"episode_count":0,)"
         R"("unplayed_count":0,"last_refreshed_at":null,"last_error":null,"playback_speed":null,)"
         R"("created_at":0}])"},
        {read_as<podcast::PodcastEpisodeDto>(
             "SELECT 12 AS id, NULL AS channel_id, NULL AS title, NULL AS description, NULL AS published_at,"
             " NULL AS duration_ms, NULL AS season, NULL AS episode_number, NULL AS enclosure_type,"
             " NULL AS enclosure_length, NULL AS has_enclosure, NULL AS position_ms, NULL AS played_at,"
             " NULL AS last_opened_at, NULL AS downloaded, NULL AS download_size, NULL AS has_chapters,"
             " NULL AS has_transcript"),
         R"([{"id":12,"channel_id":0,"title":"","description":null,"published_at":null,"duration_ms":null,)"
         R"("season":null,"episode_number":null,"enclosure_type":null,"enclosure_length":null,)"
         R"("has_enclosure":false,"position_ms":0,"played_at":null,"last_opened_at":null,"downloaded":false,)"
         R"("download_size":null,"has_chapters":false,"has_transcript":false}])"},
        {read_as<podcast::PodcastEpisodeRow>(
             "SELECT 13 AS id, NULL AS channel_id, NULL AS title, NULL AS duration_ms, NULL AS position_ms,"
             " NULL AS played_at, NULL AS enclosure_url, NULL AS enclosure_type, NULL AS download_file,"
             " NULL AS channel_title, NULL AS feed_url, NULL AS artwork_hash, NULL AS playback_speed"),
         R"([{"id":13,"channel_id":0,"title":"","duration_ms":null,"position_ms":0,"played_at":null,)"
         R"("enclosure_url":null,"enclosure_type":null,"download_file":null,"channel_title":"",)"
         R"("feed_url":null,"artwork_hash":null,"playback_speed":null}])"},
        {read_as<podcast::EpisodeQueueRow>("SELECT 14 AS id, NULL AS channel_id, NULL AS title, NULL AS duration_ms,"
                                           " NULL AS has_enclosure, NULL AS downloaded"),
         R"([{"id":14,"channel_id":0,"title":"","duration_ms":null,"has_enclosure":false,"downloaded":false}])"},
        {read_as<podcast::PodcastChannelRow>("SELECT 15 AS id, NULL AS feed_url, NULL AS etag, NULL AS last_modified,"
                                             " NULL AS image_url, NULL AS artwork_hash"),
         R"([{"id":15,"feed_url":"","etag":null,"last_modified":null,"image_url":null,"artwork_hash":null}])"},
        {read_as<podcast::EpisodeDownloadRow>("SELECT NULL AS channel_id, NULL AS title, NULL AS enclosure_url,"
                                              " NULL AS feed_url, NULL AS download_file"),
         R"([{"channel_id":0,"title":"","enclosure_url":null,"feed_url":null,"download_file":null}])"},
    };
    for (const auto& [read, want] : cases) EXPECT_EQ(read, want);
}

// The literals reach the reader with the storage class they are written in: 5 is INTEGER, 1.5 is
// REAL, 'yes' is TEXT and x'00ff' is BLOB. A typed table column could convert some of them on
// insert through its affinity and hide the mismatch. No conversion is tried by the readers either:
// 5 is not turned into the title "5", nor 2001.5 cut down to the year 2001.
TEST_F(RowRecords, AValueOfAnotherStorageClassFailsTheWholeQuery) {
    // The messages are compared in full, so column name, expected class and found class are all
    // part of the contract. In the mood aggregate both 'w' and 'x' are wrong, yet only bpm_weight
    // is reported, since reading stops at the first bad column. In the DLNA case id and title are
    // present, so artist_name is the first one found missing.
    const std::pair<std::string, std::string> cases[] = {
        // The second row is bad: nothing of the first is kept.
        {read_as<TrackDto>(track_row() + " UNION ALL " + track_row("duration_ms", "1.5")),
         "error decoding column \"duration_ms\": mismatched types; expected INTEGER, found REAL"},
        {read_as<TrackDto>(track_row("title", "5")),
         "error decoding column \"title\": mismatched types; expected TEXT, found INTEGER"},
        {read_as<TrackDto>(track_row("file_path", "x'00ff'")),
         "error decoding column \"file_path\": mismatched types; expected TEXT, found BLOB"},
        {read_as<library::folders::FolderSummary>(
             "SELECT 4 AS id, '/m' AS path, NULL AS last_scanned_at, 'yes' AS is_watched, 0 AS track_count"),
         "error decoding column \"is_watched\": mismatched types; expected INTEGER, found TEXT"},
        // Read in the order of the record: the first bad column is the one named.
        {read_as<discovery::wrapped::MoodAggregateRow>(
             "SELECT 1.0 AS bpm_sum, 'w' AS bpm_weight, 'x' AS trusted_bpm_sum, 1 AS trusted_bpm_weight,"
             " NULL AS energy_sum, NULL AS energy_weight, NULL AS lufs_sum, NULL AS lufs_weight"),
         "error decoding column \"bpm_weight\": mismatched types; expected INTEGER, found TEXT"},
        {read_flat<library::albums::AlbumRow>(
             "SELECT 8 AS id, 'A' AS title, NULL AS artist_name, 2001.5 AS year, 1 AS track_count,"
             " 1 AS total_duration_ms, NULL AS artwork_hash, NULL AS artwork_format, NULL AS max_bit_depth,"
             " NULL AS max_sample_rate"),
         "error decoding column \"year\": mismatched types; expected INTEGER, found REAL"},
        // A column the query lacks still fails, unless the record gives it a default.
        {read_as<dlna::cds::DlnaTrackRow>("SELECT 3 AS id, 'T' AS title"),
         "error decoding column \"artist_name\": no such column in the result"},
        // The subfolder's first path is read too, though no answer carries it.
        {read_as<library::folders::FolderEntryRow>("SELECT 'a' AS name, 1 AS track_count, 2 AS total_size,"
                                                   " NULL AS artwork_hash, NULL AS artwork_format"),
         "error decoding column \"first_rest\": no such column in the result"},
        {read_as<library::folders::FolderEntryRow>("SELECT 'a' AS name, 1 AS track_count, 2 AS total_size,"
                                                   " 7 AS first_rest, NULL AS artwork_hash, NULL AS artwork_format"),
         "error decoding column \"first_rest\": mismatched types; expected TEXT, found INTEGER"},
        // A day of the listening chart is its date text, never a number of days.
        {read_as<DayListening>("SELECT '2026-03-01' AS day, 2 AS plays, 900 AS listened_ms UNION ALL"
                               " SELECT 20260302 AS day, 1 AS plays, 5 AS listened_ms"),
         "error decoding column \"day\": mismatched types; expected TEXT, found INTEGER"},
    };
    for (const auto& [read, want] : cases) EXPECT_EQ(read, want);
}

// SQLite stores any bytes as TEXT; a text that is not UTF-8 fails its row like a
// value of another class, in both readers, and nothing of the query is kept.
TEST_F(RowRecords, TextThatIsNotUtf8FailsTheWholeQuery) {
    // The %s is only a marker for the title expression; no printf-style function ever sees this
    // text.
    const std::string album = "SELECT 8 AS id, %s AS title, NULL AS artist_name, NULL AS year, 1 AS track_count,"
                              " 1 AS total_duration_ms, NULL AS artwork_hash, NULL AS artwork_format,"
                              " NULL AS max_bit_depth, NULL AS max_sample_rate";
    // The title is passed as an SQL expression, not as plain text, so that a CAST can deliver
    // bytes which could not be written in a quoted literal.
    const auto album_with = [&](const std::string& title) {
        // Works on a copy, because replace changes the string in place and the marker must still
        // be there for the next call.
        std::string sql = album;
        // The 2 is the length of "%s". The marker has to be present: if find returned npos,
        // replace would throw std::out_of_range.
        return sql.replace(sql.find("%s"), 2, title);
    };
    // CAST from a blob to TEXT keeps the bytes without checking them. 2f6dff is "/m" followed by
    // ff, a byte UTF-8 never uses; c328 starts a two-byte character but lacks its continuation
    // byte; eda080 would encode the surrogate U+D800, which UTF-8 forbids. The optional
    // album_title fails too, so being nullable does not excuse bad text. c3a9 is a valid two-byte
    // letter, and the 21 in substr counts bytes: 18 up to the opening quote, 2 for the letter and
    // 1 for the closing quote.
    const std::pair<std::string, std::string> cases[] = {
        {read_as<TrackDto>(track_row() + " UNION ALL " + track_row("file_path", "CAST(x'2f6dff' AS TEXT)")),
         "error decoding column \"file_path\": invalid UTF-8 in TEXT value"},
        {read_as<TrackDto>(track_row("album_title", "CAST(x'c328' AS TEXT)")),
         "error decoding column \"album_title\": invalid UTF-8 in TEXT value"},
        {read_flat<library::albums::AlbumRow>(album_with("CAST(x'eda080' AS TEXT)")),
         "error decoding column \"title\": invalid UTF-8 in TEXT value"},
        // Well-formed multi-byte text reads as it is.
        {read_flat<library::albums::AlbumRow>(album_with("CAST(x'c3a9' AS TEXT)")).substr(0, 21),
         "[{\"id\":8,\"title\":\"\xC3\xA9\""},
    };
    for (const auto& [read, want] : cases) EXPECT_EQ(read, want);
}

// The mood radio's real columns take REAL values: an INTEGER is another
// class there, as a REAL is in an integer column; NULL stays no value.
TEST_F(RowRecords, TheMoodCandidatesRealColumnsRefuseIntegers) {
    // Both parameters are pasted in as SQL, so the decimal point decides the storage class:
    // "120.0" makes a REAL and "120" an INTEGER, although the numbers are equal.
    const auto track = [](const std::string& bpm, const std::string& energy) {
        return "SELECT 1 AS track_id, NULL AS primary_artist, " + bpm + " AS bpm, NULL AS bpm_confidence,"
               " -9.5 AS loudness_lufs, " + energy + " AS energy, 'Jazz Soul' AS genres";
    };
    // Only avg_bpm varies here. The neighbouring 0.25 is written as a REAL and the counts and ids
    // as INTEGER, so no other column can cause an error.
    const auto album = [](const std::string& avg_bpm) {
        return "SELECT 2 AS album_id, 3 AS track_count, 4 AS primary_artist, " + avg_bpm +
               " AS avg_bpm, NULL AS avg_confidence, NULL AS avg_lufs, 0.25 AS avg_energy";
    };
    using library::mood_radio::MoodAlbumCandidateRow;
    using library::mood_radio::MoodTrackCandidateRow;
    // SQLite's AVG returns a floating-point value even for integer input: 100 and 140 give 240 / 2
    // = 120.0, which a real field accepts. The bare 118 is refused, so a query that fills these
    // fields with a whole number needs a CAST to REAL or a real-valued expression.
    const std::pair<std::string, std::string> cases[] = {
        {read_as<MoodTrackCandidateRow>(track("120.0", "NULL")),
         R"([{"track_id":1,"primary_artist":null,"bpm":120.0,"bpm_confidence":null,"loudness_lufs":-9.5,)"
         R"("energy":null,"genres":"Jazz Soul"}])"},
        {read_as<MoodTrackCandidateRow>(track("120", "NULL")),
         "error decoding column \"bpm\": mismatched types; expected REAL, found INTEGER"},
        {read_as<MoodTrackCandidateRow>(track("120.0", "1")),
         "error decoding column \"energy\": mismatched types; expected REAL, found INTEGER"},
        {read_as<MoodAlbumCandidateRow>(album("(SELECT AVG(v) FROM (SELECT 100 AS v UNION ALL SELECT 140))")),
         R"([{"album_id":2,"track_count":3,"primary_artist":4,"avg_bpm":120.0,"avg_confidence":null,)"
         R"("avg_lufs":null,"avg_energy":0.25}])"},
        {read_as<MoodAlbumCandidateRow>(album("118")),
         "error decoding column \"avg_bpm\": mismatched types; expected REAL, found INTEGER"},
    };
    for (const auto& [read, want] : cases) EXPECT_EQ(read, want);
}

// Covers the one case in these tests where a column may be absent from the result without an
// error: before_track_id has a default in the record, whereas a DLNA row without artist_name
// fails.
TEST_F(RowRecords, APlaceholderWithoutANeighbouringTrackHasNone) {
    // Ends after its last column, with no FROM and no semicolon, so a further column can be
    // appended with a comma.
    const std::string stored =
        "SELECT 1 AS id, 2 AS playlist_id, 3 AS position, 0 AS ordinal, 'Song' AS title, NULL AS artist,"
        " NULL AS album, NULL AS duration_ms, 'USAB12345678' AS isrc, NULL AS locator, 'm3u' AS source,"
        " 9 AS added_at";
    // Stops after the comma that follows added_at, because before_track_id is written last. It is
    // not valid JSON until a case adds that field and the closing brackets.
    const std::string head =
        R"([{"id":1,"playlist_id":2,"position":3,"ordinal":0,"title":"Song","artist":null,"album":null,)"
        R"("duration_ms":null,"isrc":"USAB12345678","locator":null,"source":"m3u","added_at":9,)";
    // The left side holds SQL here, not a finished read. An absent column and a NULL one give the
    // same null, so a reader of the JSON cannot tell them apart; the 44 shows that a computed
    // neighbour does come through and is not covered by the default.
    const std::pair<std::string, std::string> cases[] = {
        {stored, head + R"("before_track_id":null}])"},
        {stored + ", NULL AS before_track_id", head + R"("before_track_id":null}])"},
        {stored + ", 44 AS before_track_id", head + R"("before_track_id":44}])"},
    };
    // The read happens inside the loop, so a failure can print the SQL that caused it, which is
    // what distinguishes the first two cases with their identical expected text.
    for (const auto& [sql, want] : cases) EXPECT_EQ(read_as<playlists::PlaylistPlaceholder>(sql), want) << sql;
}

}  // namespace
}  // namespace larkspin
