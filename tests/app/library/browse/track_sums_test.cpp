// The per-album and per-year sums that triggers on track keep: after writes of
// every kind (as the scanner, availability changes, merges and the foreign-key
// cascades make them) each sums table equals a recount of the track rows, and the
// album and year lists answer what the plain statements over the track rows
// answer, also on a library made of ties, whose order the lists keep as SQLite
// sorted them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/paths.hpp"
#include "app/ipc/encode.hpp"
#include "app/library/browse/albums.hpp"
#include "app/library/browse/library_albums.hpp"
#include "app/library/browse/order_clauses.hpp"
#include "app/library/browse/row_columns.hpp"
#include "app/library/years/years.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/artwork/thumbnail_flags.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/collation.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "sums_recounts.hpp"
#include "support/first_start.hpp"
#include "support/migration_folder.hpp"
#include "support/sql_quoted.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::track_sums_test {
namespace {

using test::sql_quoted;

using namespace sums_recounts;

// Compared as text with the migration file names in the last test, to split them into those that
// run before the rows exist and those that run after.
constexpr std::string_view kSumsMigration = "20261218100000_album_year_sums.sql";

// The album list as one grouping of the track rows; the order clause follows.
constexpr std::string_view kAlbumListOverTracks =
    "SELECT al.id AS id, al.title AS title, COALESCE(ar.name, al.album_artist) AS artist_name, al.year AS year,\n"
    "       COUNT(t.id) AS track_count, COALESCE(SUM(t.duration_ms), 0) AS total_duration_ms,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       MAX(t.bit_depth) AS max_bit_depth, MAX(t.sample_rate) AS max_sample_rate\n"
    "FROM album al\n"
    "JOIN track t        ON t.album_id = al.id\n"
    "LEFT JOIN artist ar ON ar.id = al.artist_id\n"
    "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
    "WHERE (? IS NULL OR t.library_id = ?)\n"
    "AND t.is_available = 1\n"
    "GROUP BY al.id\n";

// The year list as one grouping of the track rows.
constexpr std::string_view kYearListOverTracks = R"(WITH dated AS (
    SELECT t.album_id, CASE WHEN t.year BETWEEN 1 AND 9999 THEN t.year END AS year
    FROM track t
    WHERE (? IS NULL OR t.library_id = ?) AND t.is_available = 1
),
years AS (
    SELECT year, COUNT(*) AS track_count, COUNT(DISTINCT album_id) AS album_count
    FROM dated
    GROUP BY year
),
covers AS (
    SELECT d.year, al.artwork_id,
           ROW_NUMBER() OVER (PARTITION BY d.year ORDER BY COUNT(*) DESC, al.id) AS rank
    FROM dated d
    JOIN album al ON al.id = d.album_id
    WHERE al.artwork_id IS NOT NULL
    GROUP BY d.year, al.id
)
SELECT y.year, y.track_count, y.album_count, aw.hash AS artwork_hash, aw.format AS artwork_format
FROM years y
LEFT JOIN covers  c  ON c.year IS y.year AND c.rank = 1
LEFT JOIN artwork aw ON aw.id = c.artwork_id
ORDER BY y.year IS NULL, y.year DESC)";

// Two libraries; albums with and without covers, artist rows and album-artist
// texts, equal titles and years; tracks without album or usable year, and
// unavailable ones.
constexpr std::string_view kLibraryRows = R"(
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'One', 1, 1), (2, 'Two', 1, 1);
INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/one'), (2, 2, '/two');
INSERT INTO artist (id, name, canonical_name) VALUES (1, 'The Band', 'the band'), (2, 'Band', 'band'),
    (3, 'Zed', 'zed');
INSERT INTO artwork (id, hash, format, width, height, source, created_at) VALUES
    (1, 'h1', 'jpg', 1, 1, 'embedded', 1), (2, 'h2', 'png', 1, 1, 'embedded', 1),
    (3, 'h3', 'jpg', 1, 1, 'embedded', 1);
INSERT INTO album (id, title, canonical_title, artist_id, album_artist, year, artwork_id) VALUES
    (1, 'Same', 'same', 1, NULL, 2001, 1), (2, 'Same', 'same', 2, NULL, 2001, 2),
    (3, 'Other', 'other', NULL, 'Various', 1999, 3), (4, 'Bare', 'bare', 3, NULL, NULL, NULL),
    (5, 'Last', 'last', NULL, NULL, 2001, 2);
INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,
                   year, duration_ms, sample_rate, bit_depth, added_at, is_available) VALUES
    (1, 1, 1, '/one/1', 'x', 1, 1, 't', 1, 2001, 1000, 44100, 16, 50, 1),
    (2, 1, 1, '/one/2', 'x', 1, 1, 't', 1, 2001, 2000, 96000, NULL, 40, 1),
    (3, 2, 2, '/two/3', 'x', 1, 1, 't', 1, 2001, 3000, 48000, 24, 30, 1),
    (4, 1, 1, '/one/4', 'x', 1, 1, 't', 2, 2001, 4000, NULL, NULL, 50, 1),
    (5, 1, 1, '/one/5', 'x', 1, 1, 't', 2, 2001, 5000, 44100, 16, 60, 1),
    (6, 2, 2, '/two/6', 'x', 1, 1, 't', 3, 1999, 6000, 44100, 16, 10, 1),
    (7, 1, 1, '/one/7', 'x', 1, 1, 't', 3, 0, 7000, 44100, 16, 20, 1),
    (8, 1, 1, '/one/8', 'x', 1, 1, 't', 4, NULL, 8000, 44100, 16, 20, 1),
    (9, 1, 1, '/one/9', 'x', 1, 1, 't', NULL, 2001, 9000, 44100, 16, 5, 1),
    (10, 2, 2, '/two/10', 'x', 1, 1, 't', NULL, 12000, 1000, 44100, 16, 5, 1),
    (11, 1, 1, '/one/11', 'x', 1, 1, 't', 5, 2001, 1100, 44100, 32, 70, 0),
    (12, 1, 1, '/one/12', 'x', 1, 1, 't', 5, -5, 1200, 44100, 16, 80, 1);
)";

// One write of each kind, applied in this order; each leaves rows that the next
// steps change again.
struct Write {
    // Names the step in the failure messages, for the sums and for the lists.
    const char* what;
    // Run as it stands on the profile's connection, so the triggers see it as they would any other
    // write.
    const char* sql;
};
// The order matters, as later steps build on earlier ones. Track 9 gets album 1 before that whole
// album is made unavailable and brought back, and track 2 moves to library 2 before that library
// is deleted. Lowering track 3 from 24 to 16 bits takes away the maximum of album 1 in library 2,
// which no adding or subtracting could put right. The last write empties track, and the test
// counts on that.
const std::vector<Write> kWrites = {
    {"a track is added to an album", "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size,"
                                     " file_modified, title, album_id, year, duration_ms, sample_rate, bit_depth,"
                                     " added_at) VALUES (13, 2, 2, '/two/13', 'x', 1, 1, 't', 2, 2001, 500, 192000,"
                                     " 24, 1)"},
    {"an ignoring insert adds a new track",
     "INSERT OR IGNORE INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
     " year, duration_ms, added_at) VALUES (14, 1, '/one/14', 'x', 1, 1, 't', 4, 1999, 700, 3)"},
    {"the duration changes", "UPDATE track SET duration_ms = 9999 WHERE id = 1"},
    {"the bit depth and sample rate change", "UPDATE track SET bit_depth = 8, sample_rate = 8000 WHERE id = 5"},
    {"the best bit depth is lowered", "UPDATE track SET bit_depth = 16 WHERE id = 3"},
    {"the first added time changes", "UPDATE track SET added_at = 100 WHERE id = 3"},
    {"a rescan rewrites the columns unchanged",
     "UPDATE track SET album_id = album_id, year = year, library_id = library_id, is_available = is_available,"
     " duration_ms = duration_ms, bit_depth = bit_depth, sample_rate = sample_rate, added_at = added_at"},
    {"a track moves to another album", "UPDATE track SET album_id = 3 WHERE id = 4"},
    {"a track loses its album", "UPDATE track SET album_id = NULL WHERE id = 6"},
    {"a track gets an album", "UPDATE track SET album_id = 1 WHERE id = 9"},
    {"a year becomes unusable", "UPDATE track SET year = 12000 WHERE id = 2"},
    {"a year is cleared", "UPDATE track SET year = NULL WHERE id = 12"},
    {"a year becomes usable", "UPDATE track SET year = 1999 WHERE id = 7"},
    {"a track becomes unavailable", "UPDATE track SET is_available = 0 WHERE id = 5"},
    {"a track becomes available again", "UPDATE track SET is_available = 1 WHERE id = 11"},
    {"a whole album becomes unavailable in one statement", "UPDATE track SET is_available = 0 WHERE album_id = 1"},
    {"the album comes back in one statement", "UPDATE track SET is_available = 1 WHERE album_id = 1"},
    {"a track moves to the other library", "UPDATE track SET library_id = 2, folder_id = 2 WHERE id = 2"},
    {"albums are merged", "UPDATE track SET album_id = 2 WHERE album_id = 5"},
    {"a track is deleted", "DELETE FROM track WHERE id = 8"},
    {"an album is deleted and its tracks lose it", "DELETE FROM album WHERE id = 3"},
    {"a library is deleted with its tracks", "DELETE FROM library WHERE id = 2"},
    {"the last tracks are deleted", "DELETE FROM track"},
};

// Covers the album and year tables, not the credit and genre ones. Both reads go through the
// connection that made the write, and a mismatch in the first table does not keep the second from
// being checked.
void expect_sums_equal_a_recount(db::SqliteConnection& conn, const std::string& after) {
    EXPECT_EQ(typed_rows(conn, kAlbumSumsKept), typed_rows(conn, kAlbumSumsFromTracks)) << "album sums after: " << after;
    EXPECT_EQ(typed_rows(conn, kYearSumsKept), typed_rows(conn, kYearSumsFromTracks)) << "year sums after: " << after;
}

// Takes a text of one or many statements, such as a whole seed. A failure marks the test failed
// but leaves only this function, so the caller goes on.
void run(db::SqliteConnection& conn, std::string_view sql) {
    auto done = conn.exec(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

// The local and server albums as one list over the track rows (no server album
// here has been walked by the mirror, so none is left out for a local match).
constexpr std::string_view kLibraryAlbumsOverTracks =
    "SELECT source, id, title, artist_name, year, track_count, total_duration_ms,\n"
    "       artwork_hash, artwork_format, max_bit_depth, max_sample_rate\n"
    "FROM (\n"
    "  SELECT 'local' AS source, CAST(al.id AS TEXT) AS id, al.title AS title,\n"
    "         COALESCE(ar.name, al.album_artist) AS artist_name, al.year AS year,\n"
    "         COUNT(t.id) AS track_count, COALESCE(SUM(t.duration_ms), 0) AS total_duration_ms,\n"
    "         aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "         MAX(t.bit_depth) AS max_bit_depth, MAX(t.sample_rate) AS max_sample_rate,\n"
    "         al.canonical_title AS sort_title, COALESCE(ar.canonical_name, al.album_artist) AS sort_artist,\n"
    "         MIN(t.added_at) AS added_at\n"
    "  FROM album al\n"
    "  JOIN track t        ON t.album_id = al.id\n"
    "  LEFT JOIN artist ar ON ar.id = al.artist_id\n"
    "  LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
    "  WHERE (? IS NULL OR t.library_id = ?) AND t.is_available = 1\n"
    "  GROUP BY al.id\n"
    "  UNION ALL\n"
    "  SELECT 'remote', ra.remote_id, ra.title, ra.artist, ra.year, ra.song_count, ra.duration_ms,\n"
    "         ra.artwork_hash, NULL, NULL, NULL,\n"
    "         COALESCE(ra.sort_title, ra.title), COALESCE(ra.sort_artist, ra.artist), ra.created_at\n"
    "  FROM remote_album ra\n"
    "  WHERE ? IS NULL\n"
    ")\n"
    "WHERE (? IS NULL OR source = ?)\n";

// The two texts go into an album's title and canonical_title. The lists sort by the second and
// answer with the first.
struct TieText {
    const char* shown;
    const char* sort;
};

// Sort texts that tie exactly, differ only in case or accents, or carry an
// article; the NAME order tells them apart only by their last tie-breaks.
constexpr std::array<TieText, 8> kTieTitles{{{"Same", "same"},
                                             {"SAME", "SAME"},
                                             {"The Same", "the same"},
                                             {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
                                             {"Ete", "ete"},
                                             {"L'Amour", "l'amour"},
                                             {"L\xE2\x80\x99" "Amour", "l\xE2\x80\x99" "amour"},
                                             {"Amour", "amour"}}};

// Artist sort names are unique, but 2 and 3 differ only in case; the albums
// without an artist row tie on it, and on their album-artist texts.
constexpr std::string_view kTieArtists = R"(
INSERT INTO artist (id, name, canonical_name) VALUES (1, 'The Band', 'the band'), (2, 'Band', 'band'),
    (3, 'BAND', 'BAND'), (4, 'Été', 'été'), (5, 'Ete', 'ete'), (6, 'L''Amour', 'l''amour');
INSERT INTO artwork (id, hash, format, width, height, source, created_at) VALUES
    (1, 'h1', 'jpg', 1, 1, 'embedded', 1), (2, 'h2', 'png', 1, 1, 'embedded', 1);
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'One', 1, 1), (2, 'Two', 1, 1);
INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/one'), (2, 2, '/two');
)";

// Server albums whose sort texts, years and added times meet local ones.
constexpr std::string_view kTieRemoteAlbums = R"(
INSERT INTO remote_album (remote_id, title, artist, year, song_count, duration_ms, created_at, sort_title, sort_artist)
VALUES ('r9', 'Same', 'Band', 2001, 3, 300, 10, 'same', 'band'),
       ('r1', 'same', NULL, NULL, 1, 100, NULL, NULL, NULL),
       ('r5', 'Ete', 'Ete', 1999, 2, 200, 20, NULL, 'ete'),
       ('r2', 'Amour', 'the band', 2001, 1, 50, 10, 'amour', 'the band');
)";

// Enough for six full rounds of the seven artist choices, so that sort titles, years and added
// times repeat many times over.
constexpr int kTieAlbums = 48;

// Albums from every artist (or none) and sort title; each with one to three
// tracks over both libraries, a few of them unavailable.
std::string tie_library_sql() {
    // Starts with the artists, artworks, libraries and folders, since the album and track rows
    // below refer to them by id.
    std::string sql(kTieArtists);
    for (int album = 1; album <= kTieAlbums; ++album) {
        // Runs through 0 to 6 while the title changes only once in seven albums: albums 7 to 13
        // share one title, each with another artist choice.
        const int artist = album % 7;  // 0: no artist row
        const TieText& title = kTieTitles[(album / 7) % kTieTitles.size()];
        // Albums 1, 2 and 3 get 2001, 1999 and no year, and so on in threes, so each year is
        // shared by many albums.
        const std::string year = album % 3 == 0 ? "NULL" : (album % 3 == 1 ? "2001" : "1999");
        // Set only where there is no artist row: album 7 gets 'Various', while album 14 has no
        // artist name of either kind.
        const std::string album_artist = artist != 0 ? "NULL" : (album % 2 ? "'Various'" : "NULL");
        // Every fourth album has no cover; of the others the odd ones get artwork 2 and the even
        // ones artwork 1.
        const std::string artwork = album % 4 == 0 ? "NULL" : std::to_string(1 + album % 2);
        // The titles are quoted by sql_quoted because one of them, L'Amour, holds a single quote,
        // which would end a bare SQL literal.
        sql += "INSERT INTO album (id, title, canonical_title, artist_id, album_artist, year, artwork_id) VALUES (" +
               std::to_string(album) + ", " + sql_quoted(title.shown) + ", " + sql_quoted(title.sort) + ", " +
               (artist ? std::to_string(artist) : "NULL") + ", " + album_artist + ", " + year + ", " + artwork + ");\n";
        // The bound is inclusive, which gives one to three tracks: album 9 has one, album 10 two
        // and album 11 three.
        for (int track = 0; track <= album % 3; ++track) {
            // Unique because track stays below 10: album 11 holds tracks 110, 111 and 112.
            const int id = album * 10 + track;
            // Neighbouring tracks alternate between the libraries, so an album of two or more
            // spans both, and its sums differ with the library asked for.
            const int library = (album + track) % 2 + 1;
            // One of 10, 20 or 30, so first-added times tie often. Album 11 gets 30, 20 and 10 for
            // its three tracks, which makes its first time depend on which of them are counted.
            const int added = 10 * (1 + (album + 2 * track) % 3);
            // Takes out tracks such as 110 and 101. Album 33 has a single track and loses it, so
            // it has to be missing from the local lists altogether.
            const int available = (album + track) % 11 == 0 ? 0 : 1;
            // Sample rate is NULL on the second track and bit depth is set on the third alone, so
            // albums of one or two tracks have no maximum bit depth at all.
            sql += "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified,"
                   " title, album_id, duration_ms, sample_rate, bit_depth, added_at, is_available) VALUES (" +
                   std::to_string(id) + ", " + std::to_string(library) + ", " + std::to_string(library) + ", '/t/" +
                   std::to_string(id) + "', 'x', 1, 1, 't', " + std::to_string(album) + ", " +
                   std::to_string(1000 * (track + 1)) + ", " + (track == 1 ? "NULL" : "44100") + ", " +
                   (track == 2 ? "24" : "NULL") + ", " + std::to_string(added) + ", " + std::to_string(available) +
                   ");\n";
        }
    }
    // Added last, but refers to none of the rows above; the lists that read only local albums are
    // not changed by it.
    sql += kTieRemoteAlbums;
    return sql;
}

// Builds a whole application state over a fresh data folder with an active profile. The tests
// write through that profile's connection and then ask the real list functions, so the triggers,
// the sums tables and the sorting code are all in play.
class TrackSumsTest : public ::testing::Test {
protected:
    // Each step needs the one before it: the data folder is seeded before the state is built on
    // it, and a profile must be active before its connection and artwork folder can be asked for.
    // A fatal failure here keeps the test body from running.
    void SetUp() override {
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto ensured = state::ensure_active_profile(*state);
        ASSERT_TRUE(ensured) << ensured.error().to_string();
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        // The folder is looked up by the active profile's id, and the expected answers use it for
        // their thumbnail flags and folder text.
        artwork_dir = state->paths().profile_artwork_dir(active->second);
    }

    // Runs fn on a connection of the active profile. The ASSERT macros need a function that
    // returns void, so fn returns nothing and the lambda in between supplies the success value. An
    // ASSERT that fails inside fn leaves fn alone; the test is marked failed but carries on after
    // this call.
    template <class Fn>
    void with_connection(Fn&& fn) {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        auto done = active->first->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            fn(conn);
            return {};
        });
        // The lambda always reports success, so an error seen here comes from the call itself and
        // not from fn.
        ASSERT_TRUE(done);
    }

    // Reads the reference answer for one list. The query needs exactly two placeholders, both for
    // the library, and its columns have to fit the fields of Row.
    template <class Row>
    std::vector<Row> rows_over_tracks(std::string_view sql, std::optional<std::int64_t> library) {
        std::vector<Row> rows;
        with_connection([&](db::SqliteConnection& conn) {
            auto stmt = conn.prepare(sql);
            ASSERT_TRUE(stmt) << stmt.error().message;
            // Bound twice for "? IS NULL OR t.library_id = ?". An empty optional makes the first
            // half true and so drops the filter.
            ASSERT_TRUE(stmt->bind_all(library, library));
            // The two thumbnail flags are no columns of these queries, so the reader is told to do
            // without them; they are filled in afterwards from the artwork folder.
            auto read = browse::read_rows_except<Row>(*stmt, {"artwork_has_1x", "artwork_has_2x"});
            ASSERT_TRUE(read) << read.error().message;
            rows = std::move(*read);
        });
        // Empty when a step in the lambda failed, as the ASSERT there left only the lambda.
        return rows;
    }

    // Every album order and the year list, in each library and in both, answer
    // what the statements over the track rows answer.
    void expect_lists_as_over_tracks(const std::string& after) {
        using Opt = std::optional<std::string>;
        // No library means both together, where an album with tracks in each must come out as one
        // row with joined sums.
        for (const std::optional<std::int64_t> library : {std::optional<std::int64_t>(), std::optional<std::int64_t>(1),
                                                          std::optional<std::int64_t>(2)}) {
            const std::string where = after + ", library " + (library ? std::to_string(*library) : "none");
            // Five keys by two directions, the missing key included, give ten album lists for each
            // library choice.
            for (const Opt& key : {Opt(), Opt("added_at"), Opt("year"), Opt("artist"), Opt("title")})
                for (const Opt& direction : {Opt("asc"), Opt("desc")}) {
                    // The reference text ends in a line break, ready for the clause. SQLite does
                    // the sorting here, so the list under test has to match its order down to the
                    // ties.
                    std::string sql(kAlbumListOverTracks);
                    sql += browse::album_order_clause(key, direction);
                    // Built the way the answer is shaped: the folder's text and then the rows,
                    // with their thumbnail flags worked out from the same folder.
                    const albums::AlbumPage expected{
                        thumbnails::path_text(artwork_dir),
                        albums::expand_rows(rows_over_tracks<albums::AlbumRow>(sql, library), artwork_dir)};
                    auto listed = albums::list_albums(*state, library, key, direction);
                    ASSERT_TRUE(listed) << listed.error().to_string();
                    // Comparing the encoded text checks the row order, the NULLs and each field in
                    // one go.
                    EXPECT_EQ(listed->text, ipc::encode_value(expected))
                        << where << ", order " << key.value_or("default") << " " << direction.value_or("");
                }
            // The reference query holds its own ORDER BY, newest year first and the row without a
            // year last.
            const auto expected_years =
                years::expand_rows(rows_over_tracks<years::YearListItem>(kYearListOverTracks, library), artwork_dir);
            auto listed_years = years::list_years(*state, library);
            ASSERT_TRUE(listed_years) << listed_years.error().to_string();
            // This list comes back as items and not as text, so both sides are encoded here.
            EXPECT_EQ(ipc::encode_value(listed_years->items), ipc::encode_value(expected_years)) << where;
        }
    }

    // Declared before state and so destroyed after it: the folder object outlives the state whose
    // data lies inside it.
    test::TempDir tmp;
    std::shared_ptr<AppState> state;
    std::filesystem::path artwork_dir;
};

// The first rows are checked before any of the writes, so a fault in counting plain inserts shows
// up on its own.
TEST_F(TrackSumsTest, EveryKindOfWriteKeepsTheSumsAndTheListsAsARecountOfTheTracks) {
    with_connection([](db::SqliteConnection& conn) { run(conn, kLibraryRows); });
    with_connection([](db::SqliteConnection& conn) { expect_sums_equal_a_recount(conn, "the first rows"); });
    expect_lists_as_over_tracks("the first rows");
    for (const Write& write : kWrites) {
        with_connection([&](db::SqliteConnection& conn) {
            run(conn, write.sql);
            // Checked on the writing connection straight after the write, before the slower
            // comparison of the lists.
            expect_sums_equal_a_recount(conn, write.what);
        });
        // Called once the block above has ended, because the lists and their reference queries
        // take connections of their own.
        expect_lists_as_over_tracks(write.what);
    }
    // With no tracks left, a group has to vanish from its table; a row kept with a count of 0
    // would fail here.
    with_connection([](db::SqliteConnection& conn) {
        EXPECT_TRUE(typed_rows(conn, kAlbumSumsKept).empty());
        EXPECT_TRUE(typed_rows(conn, kYearSumsKept).empty());
    });
}

// Restores the process-wide ignore-articles switch whatever a test does with it.
struct ArticlesSwitchRestore {
    // Reads the switch when it is made, so it has to stand before the first change to it.
    ArticlesSwitchRestore() : saved(collation::ignore_articles()) {}
    // Runs on an early return from a failed ASSERT too, so the tests that follow in the same
    // process find the switch as it was.
    ~ArticlesSwitchRestore() { collation::set_ignore_articles(saved); }
    bool saved;
};

// The album lists sort their rows in our own code: on a library made of ties
// (equal sort titles, artist names that differ only in case, no artist at all,
// equal and missing years, equal first-added times, articles and accents,
// albums over both libraries) every order still answers what SQLite's ORDER BY
// over the track rows answers, with the article switch on and off.
TEST_F(TrackSumsTest, AlbumOrdersKeepSqlitesOrderOfTies) {
    with_connection([](db::SqliteConnection& conn) { run(conn, tie_library_sql()); });
    // Made before the loop changes the switch, and held until the test ends.
    const ArticlesSwitchRestore restore;
    for (bool articles : {true, false}) {
        // Set before either side sorts, so SQLite's NAME order and the list's own sort work under
        // the same setting.
        collation::set_ignore_articles(articles);
        expect_lists_as_over_tracks(articles ? "ties, articles ignored" : "ties, articles counted");
    }
}

// The same for the list of local and server albums, whose server albums tie
// with local ones too.
TEST_F(TrackSumsTest, LibraryAlbumOrdersKeepSqlitesOrderOfTies) {
    with_connection([](db::SqliteConnection& conn) { run(conn, tie_library_sql()); });
    using Opt = std::optional<std::string>;
    const ArticlesSwitchRestore restore;
    for (bool articles : {true, false}) {
        // Changed outside the inner loops: each setting is tried with three libraries, three
        // sources, six keys and three directions, 162 lists in all. "name" is not a key of this
        // list and has to give the default order, and "DESC" tries the folding of capitals.
        collation::set_ignore_articles(articles);
        for (const std::optional<std::int64_t> library : {std::optional<std::int64_t>(), std::optional<std::int64_t>(1),
                                                          std::optional<std::int64_t>(2)})
            for (const Opt& source : {Opt(), Opt("local"), Opt("remote")})
                for (const Opt& key : {Opt(), Opt("added_at"), Opt("year"), Opt("artist"), Opt("title"), Opt("name")})
                    for (const Opt& direction : {Opt(), Opt("asc"), Opt("DESC")}) {
                        std::vector<library_albums::LibraryAlbumRow> rows;
                        with_connection([&](db::SqliteConnection& conn) {
                            const std::string sql = std::string(kLibraryAlbumsOverTracks) +
                                                    std::string(browse::library_album_order_clause(key, direction));
                            auto stmt = conn.prepare(sql);
                            ASSERT_TRUE(stmt) << stmt.error().message;
                            // Bound in the order of the text: two for the library filter on local
                            // tracks, one for the server half and two for the source. The server
                            // half is kept only when no library is given, so library 1 with source
                            // "remote" expects an empty list.
                            ASSERT_TRUE(stmt->bind_all(library, library, library, source, source));
                            auto read = browse::read_rows_except<library_albums::LibraryAlbumRow>(
                                *stmt, {"artwork_has_1x", "artwork_has_2x"});
                            ASSERT_TRUE(read) << read.error().message;
                            // Moved out to the variable outside, since the statement and the
                            // connection end with this lambda.
                            rows = std::move(*read);
                        });
                        // Thumbnails are looked up for the local rows only.
                        thumbnails::set_thumbnail_flags(rows, artwork_dir, [](const library_albums::LibraryAlbumRow& row) {
                            // A local album without a cover has no hash to look up, and is passed
                            // over as the server albums are.
                            return row.source == "local" && row.artwork_hash;
                        });
                        const library_albums::LibraryAlbumPage expected{thumbnails::path_text(artwork_dir), rows};
                        auto listed = library_albums::list_library_albums(*state, library, source, key, direction);
                        ASSERT_TRUE(listed) << listed.error().to_string();
                        // The text of both pages must match, so two tied albums that change places
                        // are caught by their ids.
                        EXPECT_EQ(listed->text, ipc::encode_value(expected))
                            << "articles " << articles << ", library " << library.value_or(0) << ", source "
                            << source.value_or("none") << ", order " << key.value_or("none") << " "
                            << direction.value_or("none");
                    }
    }
}

// A profile that already holds tracks gets its sums filled by the migration.
TEST(TrackSumsMigration, FillsTheSumsFromTheRowsAlreadyThere) {
    // Works without the fixture, because the rows have to go in while the schema still stops short
    // of the sums.
    test::TempDir dir;
    const auto earlier = dir.path() / "earlier";
    const auto sums = dir.path() / "sums";
    std::filesystem::create_directories(earlier);
    std::filesystem::create_directories(sums);
    // Splits the profile's migrations into two folders by comparing names, so migrations added
    // later fall into the second one by themselves.
    for (const auto& entry : std::filesystem::directory_iterator(test::profile_migrations_dir())) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".sql") continue;
        // The sums migration and those after it (which may build on its
        // triggers) run once the rows are there.
        std::filesystem::copy_file(entry.path(), (name >= kSumsMigration ? sums : earlier) / name);
    }
    // Makes sure the named migration is really there; after a rename the split would no longer be
    // tied to the file that brings the sums.
    ASSERT_TRUE(std::filesystem::exists(sums / kSumsMigration));

    auto conn = db::SqliteConnection::open(dir.path() / "profile.db");
    ASSERT_TRUE(conn) << conn.error().message;
    auto applied = test::apply_migration_folder(**conn, earlier);
    ASSERT_TRUE(applied) << applied.error();
    // Neither the sums tables nor their triggers exist yet, so whatever is found in the tables
    // later was put there by the migrations applied next.
    run(**conn, kLibraryRows);
    applied = test::apply_migration_folder(**conn, sums);
    ASSERT_TRUE(applied) << applied.error();

    // One row for each album and library with an available track: albums 1 and 3 have two each,
    // albums 2, 4 and 5 one each. Tracks 9 and 10 have no album, and track 11 is unavailable. The
    // fixed number also rules out two empty answers that would agree with each other.
    EXPECT_EQ(typed_rows(**conn, kAlbumSumsKept).size(), 7u);
    expect_sums_equal_a_recount(**conn, "the migration");
}

}  // namespace
}  // namespace larkspin::library::track_sums_test
