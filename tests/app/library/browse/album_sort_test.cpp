// The album lists sort their rows in our own code. On a library made of ties
// (equal sort titles, artist sort names that differ only in case, no artist at
// all, equal and missing years, equal first-added times, articles and
// accents, albums spread over two libraries, server albums tying with local
// ones) every order and direction answers what SQLite's own ORDER BY answers
// over the plain grouping of the track rows.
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
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/collation.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::album_sort_test {
namespace {

// The album list as one grouping of the track rows; the order clause follows.
constexpr std::string_view kAlbumsOverTracks =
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

// The first text goes into the album's title and the second into canonical_title, which the list
// queries above use as the sort title.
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

// Album ids run from 1 to this number. The cycles used below, 7 for artists, 3 for years and 4 for
// artworks, drift against each other over this many albums, so a tie in one column meets
// differences in another.
constexpr int kTieAlbums = 48;

// Makes an SQL string literal by doubling each single quote: L'Amour becomes 'L''Amour'. Bytes of
// accented letters and of the curly apostrophe pass through unchanged.
std::string sql_text(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Albums from every artist (or none) and sort title; each with one to three
// tracks over both libraries, a few of them unavailable.
std::string tie_library_sql() {
    // The artists, artworks, libraries and folders come first because the album and track rows
    // below refer to their ids.
    std::string sql(kTieArtists);
    for (int album = 1; album <= kTieAlbums; ++album) {
        const int artist = album % 7;  // 0: no artist row
        // Dividing by 7 keeps one title while the remainder walks through the artists: albums 7 to
        // 13 share "SAME" and have no artist, then artists 1 to 6. Equal titles therefore have to
        // be told apart by the later sort keys.
        const TieText& title = kTieTitles[(album / 7) % kTieTitles.size()];
        const std::string year = album % 3 == 0 ? "NULL" : (album % 3 == 1 ? "2001" : "1999");
        // Only albums without an artist row get an album-artist text, and only the odd ones: 7, 21
        // and 35 tie on 'Various', while 14, 28 and 42 have no artist text at all.
        const std::string album_artist = artist != 0 ? "NULL" : (album % 2 ? "'Various'" : "NULL");
        const std::string artwork = album % 4 == 0 ? "NULL" : std::to_string(1 + album % 2);
        sql += "INSERT INTO album (id, title, canonical_title, artist_id, album_artist, year, artwork_id) VALUES (" +
               std::to_string(album) + ", " + sql_text(title.shown) + ", " + sql_text(title.sort) + ", " +
               (artist ? std::to_string(artist) : "NULL") + ", " + album_artist + ", " + year + ", " + artwork + ");\n";
        // The remainder gives one to three tracks, so album 3 has one and album 5 has three.
        for (int track = 0; track <= album % 3; ++track) {
            // The track index stays below 10, so ids of different albums cannot collide: album 4
            // uses 40 and 41.
            const int id = album * 10 + track;
            // Neighbouring tracks alternate between the libraries. Album 2 has tracks in libraries
            // 1, 2 and 1, so its count and duration change with the filter, while a one-track
            // album disappears from the other library. The same number serves as folder id, since
            // folder 1 belongs to library 1 and folder 2 to library 2.
            const int library = (album + track) % 2 + 1;
            // Times are 10, 20 or 30, so ties are common. Album 2 gets 30, 20 and 10: its earliest
            // time is 10 in library 1 but 20 in library 2, which means the added_at order has to
            // respect the library filter.
            const int added = 10 * (1 + (album + 2 * track) % 3);
            // Album 33 has a single track and 33 is divisible by 11, so it has no available track
            // and must be absent from the lists. Album 11 loses only its first track and stays.
            const int available = (album + track) % 11 == 0 ? 0 : 1;
            sql += "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified,"
                   " title, album_id, duration_ms, sample_rate, bit_depth, added_at, is_available) VALUES (" +
                   std::to_string(id) + ", " + std::to_string(library) + ", " + std::to_string(library) + ", '/t/" +
                   std::to_string(id) + "', 'x', 1, 1, 't', " + std::to_string(album) + ", " +
                   std::to_string(1000 * (track + 1)) + ", " + (track == 1 ? "NULL" : "44100") + ", " +
                   (track == 2 ? "24" : "NULL") + ", " + std::to_string(added) + ", " + std::to_string(available) +
                   ");\n";
        }
    }
    sql += kTieRemoteAlbums;
    return sql;
}

// Gives each test a fresh application state whose active profile database holds the tie library.
// The tests then compare rows read with plain SQL through rows_of against the answer of the list
// functions on the same state.
class AlbumSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        // Must come before active_profile() is asked, since the rows are inserted into that
        // profile's database.
        auto ensured = state::ensure_active_profile(*state);
        ASSERT_TRUE(ensured) << ensured.error().to_string();
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        // The expected rows are expanded with this directory, so it has to be the active profile's
        // own for the artwork paths to agree with the listed ones.
        artwork_dir = state->paths().profile_artwork_dir(active->second);
        // The whole script goes through one exec call. If it fails, the fatal assertion in SetUp
        // keeps the test body from running on a half-filled library.
        auto filled = active->first->with_connection([](db::SqliteConnection& conn) { return conn.exec(tie_library_sql()); });
        ASSERT_TRUE(filled) << filled.error().message;
    }

    // Runs a query on the active profile's connection and reads its rows as Row. The values are
    // bound to the question marks in order, so a value that the SQL tests twice must be passed
    // twice.
    template <class Row, class... Values>
    std::vector<Row> rows_of(const std::string& sql, const Values&... values) {
        std::vector<Row> rows;
        auto active = state->active_profile();
        EXPECT_TRUE(active);
        // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
        // value, so this check stops the missing profile from being used.
        if (!active) return rows;
        auto read = active->first->with_connection(
            [&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
                auto stmt = conn.prepare(sql);
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto bound = stmt->bind_all(values...); !bound) return tl::unexpected(bound.error());
                // The queries above select neither of these two columns, so the reader is told to
                // leave them out instead of looking for them.
                return browse::read_rows_except<Row>(*stmt, {"artwork_has_1x", "artwork_has_2x"});
            });
        EXPECT_TRUE(read) << read.error().message;
        if (read) rows = std::move(*read);
        return rows;
    }

    // Members are destroyed in reverse order, so the directory goes after the state whose data
    // lies in it.
    test::TempDir tmp;
    std::shared_ptr<AppState> state;
    std::filesystem::path artwork_dir;
};

// Restores the process-wide ignore-articles switch whatever a test does with it.
struct ArticlesSwitchRestore {
    ArticlesSwitchRestore() : saved(collation::ignore_articles()) {}
    // A failed ASSERT returns from the test early, and the destructor still runs then. Without it
    // the last setting would carry over into later tests of the same process.
    ~ArticlesSwitchRestore() { collation::set_ignore_articles(saved); }
    bool saved;
};

using OptText = std::optional<std::string>;
// The absent key and "unknown" are listed so that the fallback order is compared along with the
// named ones.
const std::vector<OptText> kOrderKeys = {OptText(), OptText("added_at"), OptText("year"), OptText("artist"),
                                         OptText("title"), OptText("unknown")};
// The two directions differ in letter case on purpose of coverage: lower-case "asc", upper-case
// "DESC", and none at all.
const std::vector<OptText> kDirections = {OptText(), OptText("asc"), OptText("DESC")};
const std::vector<std::optional<std::int64_t>> kLibraries = {std::nullopt, 1, 2};

// Runs 108 combinations: 2 article settings, 3 library filters, 6 keys and 3 directions. The
// expected side lets SQLite apply the order clause to the grouped track rows; the other side is
// list_albums.
TEST_F(AlbumSortTest, EveryAlbumOrderAnswersAsSqliteSortsTheTrackRows) {
    const ArticlesSwitchRestore restore;
    for (bool articles : {true, false}) {
        // Set before either side is computed, because the switch is process-wide and both have to
        // sort under the same setting.
        collation::set_ignore_articles(articles);
        for (const auto& library : kLibraries)
            for (const auto& key : kOrderKeys)
                for (const auto& direction : kDirections) {
                    const std::string sql = std::string(kAlbumsOverTracks) + std::string(browse::album_order_clause(key, direction));
                    // The library is passed twice, for the NULL test and for the comparison. An
                    // empty optional binds as NULL and turns the filter off.
                    const auto expected = albums::expand_rows(rows_of<albums::AlbumRow>(sql, library, library), artwork_dir);
                    auto listed = albums::list_albums(*state, library, key, direction);
                    ASSERT_TRUE(listed) << listed.error().to_string();
                    // Encoding both lists compares field values and row order in one step. In the
                    // failure message, library 0 means no filter.
                    EXPECT_EQ(ipc::encode_value(listed->items), ipc::encode_value(expected))
                        << "articles " << articles << ", library " << library.value_or(0) << ", order "
                        << key.value_or("none") << " " << direction.value_or("none");
                }
    }
}

// The source filter triples the combinations to 324. Server albums mix with local ones here, so
// ties across the two sources are also settled as SQLite settles them.
TEST_F(AlbumSortTest, EveryLibraryAlbumOrderAnswersAsSqliteSortsTheTrackRowsAndServerAlbums) {
    const std::vector<OptText> sources = {OptText(), OptText("local"), OptText("remote")};
    const ArticlesSwitchRestore restore;
    for (bool articles : {true, false}) {
        collation::set_ignore_articles(articles);
        for (const auto& library : kLibraries)
            for (const auto& source : sources)
                for (const auto& key : kOrderKeys)
                    for (const auto& direction : kDirections) {
                        const std::string sql = std::string(kLibraryAlbumsOverTracks) +
                                                std::string(browse::library_album_order_clause(key, direction));
                        const auto expected = library_albums::expand_rows(
                            rows_of<library_albums::LibraryAlbumRow>(sql, library, library, library, source, source),
                            artwork_dir);
                        auto listed = library_albums::list_library_albums(*state, library, source, key, direction);
                        // Fatal, because the next line reads the answer.
                        ASSERT_TRUE(listed) << listed.error().to_string();
                        EXPECT_EQ(ipc::encode_value(listed->items), ipc::encode_value(expected))
                            << "articles " << articles << ", library " << library.value_or(0) << ", source "
                            << source.value_or("none") << ", order " << key.value_or("none") << " "
                            << direction.value_or("none");
                    }
    }
}

}  // namespace
}  // namespace larkspin::library::album_sort_test
