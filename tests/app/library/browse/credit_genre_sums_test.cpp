// The artist and genre lists read per-unit sums that triggers keep. After writes
// of every kind (tracks added, moved, made unavailable and deleted, credits and
// genres added, moved and removed, cascades from album, artist, genre and library
// deletion, rows written with foreign keys off) the sums must equal the sums
// recomputed from the tracks, and the lists must answer the counts that summing
// the available tracks directly gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/base/paths.hpp"
#include "app/library/browse/artists.hpp"
#include "app/library/browse/library_artists.hpp"
#include "app/library/genres/genres.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "sums_recounts.hpp"
#include "support/first_start.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library {
namespace {

using Rows = std::vector<std::vector<std::int64_t>>;
// id -> (track count, album count); the album count is 0 for genres.
using Counts = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;

using namespace sums_recounts;

// No filter, then the two library ids the seed inserts. An unfiltered list sums over both
// libraries, so a write that shifts a track between them changes the filtered counts while the
// unfiltered ones stay equal.
const std::vector<std::optional<std::int64_t>> kLibraryFilters = {std::nullopt, 1, 2};

// The counts summed from the available tracks themselves, joined to the named
// rows as the lists join them.
std::string artist_counts_from_tracks(std::optional<std::int64_t> library) {
    // DISTINCT is needed because the join gives one row per credit: track 2 credits artist 1 twice
    // and would otherwise count as two tracks. COUNT(DISTINCT album_id) skips NULL, so an artist
    // whose only track has no album gets (1, 0). GROUP BY over an inner join leaves out artists
    // without an available track, so the lists are held to leaving them out as well.
    std::string sql =
        "SELECT ar.id, COUNT(DISTINCT t.id), COUNT(DISTINCT t.album_id)\n"
        "FROM artist ar JOIN track_artist ta ON ta.artist_id = ar.id JOIN track t ON t.id = ta.track_id\n"
        "WHERE t.is_available = 1";
    if (library) sql += " AND t.library_id = " + std::to_string(*library);
    return sql + "\nGROUP BY ar.id";
}

// The constant 0 fills the album column, giving the same three-column shape as the artist query so
// that counts_of can read both.
std::string genre_counts_from_tracks(std::optional<std::int64_t> library) {
    std::string sql =
        "SELECT g.id, COUNT(DISTINCT t.id), 0\n"
        "FROM genre g JOIN track_genre tg ON tg.genre_id = g.id JOIN track t ON t.id = tg.track_id\n"
        "WHERE t.is_available = 1";
    if (library) sql += " AND t.library_id = " + std::to_string(*library);
    return sql + "\nGROUP BY g.id";
}

// Reads every column as an integer, so it suits only queries that return ids and counts. It
// returns a value, which rules out the ASSERT macros; failures are recorded with EXPECT and the
// rows read so far are returned.
Rows read_rows(db::SqliteConnection& conn, std::string_view sql) {
    Rows out;
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << sql << ": " << stmt.error().message;
    if (!stmt) return out;
    for (;;) {
        auto more = stmt->step();
        EXPECT_TRUE(more) << sql << ": " << more.error().message;
        // Two cases end the loop: a step that failed, already recorded on the line above, and a
        // step that reports no further row.
        if (!more || !*more) break;
        std::vector<std::int64_t> row;
        for (int c = 0; c < stmt->column_count(); ++c) row.push_back(stmt->column_int64(c));
        out.push_back(std::move(row));
    }
    return out;
}

// Needs at least three columns per row: id, tracks, albums. Keying by id makes the comparison
// independent of row order; if an id came twice, the later row would win.
Counts counts_of(const Rows& rows) {
    Counts out;
    for (const auto& row : rows) out[row[0]] = {row[1], row[2]};
    return out;
}

// Three artists credited in every way the counts must survive: a guest, the same
// artist twice on one track, an album spread over two libraries, tracks without
// an album, an unavailable track.
constexpr std::string_view kSeed = R"(
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'One', 1, 1), (2, 'Two', 1, 1);
INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/one'), (2, 2, '/two');
INSERT INTO artist (id, name, canonical_name) VALUES
    (1, 'Ann', 'ann'), (2, 'Bo', 'bo'), (3, 'Cy', 'cy'), (4, 'Di', 'di'), (5, 'Ed', 'ed');
INSERT INTO album (id, title, canonical_title, artist_id) VALUES
    (1, 'First', 'first', 1), (2, 'Second', 'second', 2), (3, 'Third', 'third', 4), (4, 'Fourth', 'fourth', 3);
INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Rock', 'rock'), (2, 'Jazz', 'jazz'), (3, 'Folk', 'folk');
INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,
                   duration_ms, added_at, is_available) VALUES
    (1, 1, 1, '/one/1.flac', 'h1', 1, 1, 'One', 1, 1000, 1, 1),
    (2, 1, 1, '/one/2.flac', 'h2', 1, 1, 'Two', 1, 1000, 1, 1),
    (3, 2, 2, '/two/3.flac', 'h3', 1, 1, 'Three', 1, 1000, 1, 1),
    (4, 1, 1, '/one/4.flac', 'h4', 1, 1, 'Four', 2, 1000, 1, 1),
    (5, 1, 1, '/one/5.flac', 'h5', 1, 1, 'Five', NULL, 1000, 1, 1),
    (6, 2, 2, '/two/6.flac', 'h6', 1, 1, 'Six', NULL, 1000, 1, 0),
    (7, 1, 1, '/one/7.flac', 'h7', 1, 1, 'Seven', 3, 1000, 1, 1);
INSERT INTO track_artist (track_id, artist_id, role, position) VALUES
    (1, 1, 'main', 0), (1, 2, 'feature', 1),
    (2, 1, 'main', 0), (2, 1, 'remixer', 1),
    (3, 1, 'main', 0),
    (4, 2, 'main', 0),
    (5, 3, 'main', 0), (5, 3, 'feature', 1),
    (6, 1, 'main', 0),
    (7, 4, 'main', 0);
INSERT INTO track_genre (track_id, genre_id) VALUES (1, 1), (2, 1), (2, 2), (3, 2), (4, 3), (5, 1), (6, 1);
)";

struct Write {
    // Goes into the failure messages, so a mismatch names the write after which it first appeared.
    std::string what;
    // May hold several statements. The sums are compared only once all of them have run, not
    // between them.
    std::string sql;
};

// The order matters, because each write works on the rows the earlier ones left. Track 8 must be
// added before its credits can be removed or moved, track 6 counts for the first time when it
// becomes available, and tracks 20 and 21 get their credits and genres before their own rows
// exist, so the sums have to catch up when the tracks arrive. Library 2 goes last because track 20
// is written into it.
const std::vector<Write> kWrites = {
    {"a track is added, then its credits and genres",
     "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,"
     " duration_ms, added_at) VALUES (8, 1, 1, '/one/8.flac', 'h8', 1, 1, 'Eight', 2, 1000, 1);"
     "INSERT INTO track_artist (track_id, artist_id, role) VALUES (8, 1, 'main'), (8, 5, 'feature');"
     "INSERT INTO track_genre (track_id, genre_id) VALUES (8, 3);"},
    {"a second credit of an artist already on the track",
     "INSERT INTO track_artist (track_id, artist_id, role) VALUES (4, 2, 'composer')"},
    {"a track moves to another album", "UPDATE track SET album_id = 3 WHERE id = 2"},
    {"a track loses its album", "UPDATE track SET album_id = NULL WHERE id = 1"},
    {"a track without an album gains one", "UPDATE track SET album_id = 2 WHERE id = 5"},
    {"a track moves to the other library", "UPDATE track SET library_id = 2 WHERE id = 4"},
    {"tracks become unavailable", "UPDATE track SET is_available = 0 WHERE id IN (3, 5, 1)"},
    {"tracks become available again", "UPDATE track SET is_available = 1 WHERE id IN (3, 6, 1)"},
    {"a rescan writes the same values back",
     "UPDATE track SET album_id = album_id, library_id = library_id, is_available = is_available"},
    {"a credit is removed", "DELETE FROM track_artist WHERE track_id = 8 AND artist_id = 5"},
    {"credits move to another artist", "UPDATE track_artist SET artist_id = 5 WHERE track_id = 2 AND artist_id = 1"},
    {"a credit moves to another track", "UPDATE track_artist SET track_id = 7 WHERE track_id = 8 AND artist_id = 1"},
    {"genres are added, moved and removed",
     "INSERT INTO track_genre (track_id, genre_id) VALUES (7, 2);"
     "UPDATE track_genre SET genre_id = 3 WHERE track_id = 1 AND genre_id = 1;"
     "UPDATE track_genre SET track_id = 7 WHERE track_id = 5 AND genre_id = 1;"
     "DELETE FROM track_genre WHERE track_id = 2 AND genre_id = 2"},
    {"a track is deleted with its credits and genres", "DELETE FROM track WHERE id = 8"},
    {"an album row is deleted", "DELETE FROM album WHERE id = 3"},
    {"an artist row is deleted", "DELETE FROM artist WHERE id = 2"},
    {"a genre row is deleted", "DELETE FROM genre WHERE id = 3"},
    {"credits and genres written before their track",
     "PRAGMA foreign_keys = OFF;"
     "INSERT INTO track_artist (track_id, artist_id, role) VALUES (20, 3, 'main'), (21, 4, 'main');"
     "INSERT INTO track_genre (track_id, genre_id) VALUES (20, 1), (21, 2);"
     "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,"
     " duration_ms, added_at) VALUES (20, 2, 2, '/two/20.flac', 'h20', 1, 1, 'Twenty', 4, 1000, 1),"
     " (21, 1, 1, '/one/21.flac', 'h21', 1, 1, 'Twenty-one', NULL, 1000, 1);"
     "PRAGMA foreign_keys = ON;"},
    {"a library is deleted with its tracks", "DELETE FROM library WHERE id = 2"},
};

// Gives each test its own data root and a freshly seeded profile, so the writes of one test don't
// reach another.
class CreditGenreSumsTest : public ::testing::Test {
protected:
    // The steps depend on each other: the data root has to exist before the state is built from
    // it, and the seed goes through the active profile's connection, so the profile is ensured
    // first. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto ensured = state::ensure_active_profile(*state);
        ASSERT_TRUE(ensured) << ensured.error().to_string();
        run(kSeed);
    }

    // Runs the callable on a connection of the active profile and passes its result through. The
    // binding refers into the local variable, which therefore holds the lease until the call has
    // returned.
    template <class Fn>
    auto with_conn(Fn&& fn) {
        auto active = state->active_profile();
        EXPECT_TRUE(active);
        auto& [leased, profile_id] = *active;
        return leased->with_connection(std::forward<Fn>(fn));
    }

    // Executes a whole script, which the seed and the multi-statement writes rely on. A failed
    // ASSERT leaves only this helper, not the test that called it, so the checks after a failed
    // write still run and report.
    void run(std::string_view sql) {
        auto done = with_conn([&](db::SqliteConnection& conn) { return conn.exec(sql); });
        ASSERT_TRUE(done) << sql << ": " << done.error().message;
    }

    // The lambda names its return type because read_rows gives plain rows, while value_or below
    // needs an expected value. Errors in preparing or stepping the query have been recorded by
    // read_rows by then.
    Rows rows(std::string_view sql) {
        return with_conn([&](db::SqliteConnection& conn) -> tl::expected<Rows, DatabaseError> {
                   return read_rows(conn, sql);
               })
            .value_or(Rows{});
    }

    // Compares whole row vectors, so both queries of a pair must return their rows in the same
    // order. EXPECT lets all three pairs report after the same write, which shows whether artist
    // sums, artist totals or genre sums drifted.
    void expect_sums_kept(const std::string& after) {
        EXPECT_EQ(rows(kArtistSumsKept), rows(kArtistSumsFromTracks)) << "artist sums after: " << after;
        EXPECT_EQ(rows(kArtistTotalsKept), rows(kArtistTotalsFromTracks)) << "artist totals after: " << after;
        EXPECT_EQ(rows(kGenreSumsKept), rows(kGenreSumsFromTracks)) << "genre sums after: " << after;
    }

    // Checks the three lists under each library filter against counts taken straight from the
    // tracks. Maps are compared whole, so an artist or genre listed with zero tracks fails just as
    // a missing one does. A list call that returns an error ends this helper at once.
    void expect_lists_count_the_tracks(const std::string& after) {
        for (const auto& library : kLibraryFilters) {
            const std::string where = after + ", library " + (library ? std::to_string(*library) : "any");
            // Both artist lists below are held to this one expectation, so they must also agree
            // with each other.
            const Counts artists_expected = counts_of(rows(artist_counts_from_tracks(library)));

            auto artists = artists::list_artists(*state, library, std::nullopt, std::nullopt);
            ASSERT_TRUE(artists) << where;
            Counts listed;
            for (const auto& row : artists->items) listed[row.id] = {row.track_count, row.album_count};
            EXPECT_EQ(listed, artists_expected) << "list_artists after: " << where;

            // Asks for the \"local\" items only, since the expected counts come from the profile's
            // own track table.
            auto unified = library_artists::list_library_artists(*state, library, "local", std::nullopt, std::nullopt);
            ASSERT_TRUE(unified) << where;
            Counts unified_listed;
            // The ids of this list are strings and are parsed back to integers for the comparison;
            // std::stoll throws on an id that doesn't start with a number.
            for (const auto& row : unified->items) unified_listed[std::stoll(row.id)] = {row.track_count, row.album_count};
            EXPECT_EQ(unified_listed, artists_expected) << "list_library_artists after: " << where;

            auto genres = genres::list_genres(*state, library);
            ASSERT_TRUE(genres) << where;
            Counts genres_listed;
            // The second number is fixed at 0 to match the constant column of the genre query;
            // only the track count is compared.
            for (const auto& row : genres->items) genres_listed[row.id] = {row.track_count, 0};
            EXPECT_EQ(genres_listed, counts_of(rows(genre_counts_from_tracks(library))))
                << "list_genres after: " << where;
        }
    }

    // Declared before the state so that it is destroyed after it: members go in reverse order, and
    // the fixture's hold on the state ends before the directory is removed.
    test::TempDir tmp;
    std::shared_ptr<AppState> state;
};

// The seed is checked before any write, so an error already present in the seeded sums isn't
// blamed on the first write. The writes then build on one another without a reset.
TEST_F(CreditGenreSumsTest, SumsAndListsFollowEveryKindOfWrite) {
    expect_sums_kept("the seed");
    expect_lists_count_the_tracks("the seed");
    for (const auto& write : kWrites) {
        run(write.sql);
        expect_sums_kept(write.what);
        expect_lists_count_the_tracks(write.what);
    }
}

// The command deletes the library's row before its tracks, credits and genres,
// each table in one statement: the album First, which lies in both libraries,
// keeps its count in the other one, and nothing of the deleted library is left.
TEST_F(CreditGenreSumsTest, DeletingALibraryThroughItsCommandKeepsTheSumsOfTheOther) {
    // Library 1 holds tracks 1, 2, 4, 5 and 7. Tracks 3 and 6 stay, and of these only track 3 is
    // available, so artist 1 should end with one track on one album.
    auto deleted = library::delete_library(*state, nullptr, 1);
    ASSERT_TRUE(deleted) << deleted.error().to_string();
    expect_sums_kept("library 1 is deleted by its command");
    expect_lists_count_the_tracks("library 1 is deleted by its command");
    // In order: tracks left in the deleted library, credits without a track, genre links without a
    // track, and tracks of library 2. The last is 2 because this query also counts the unavailable
    // track 6. The parentheses around the expected rows keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM track WHERE library_id = 1),"
                   " (SELECT count(*) FROM track_artist WHERE track_id NOT IN (SELECT id FROM track)),"
                   " (SELECT count(*) FROM track_genre WHERE track_id NOT IN (SELECT id FROM track)),"
                   " (SELECT count(*) FROM track WHERE library_id = 2)"),
              (Rows{{0, 0, 0, 2}}));
}

// Uses counts worked out by hand, so a mistake shared by the lists and the recomputing queries
// would still show.
TEST_F(CreditGenreSumsTest, SeedCountsTheTracksOnce) {
    // Ann: tracks 1, 2 (credited twice) and 3 (album First again, other library);
    // track 6 is unavailable. Cy: track 5 credited twice, without an album.
    auto all = artists::list_artists(*state, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(all);
    Counts listed;
    for (const auto& row : all->items) listed[row.id] = {row.track_count, row.album_count};
    // Bo has track 1 as a guest on First and track 4 on Second, hence two tracks on two albums. Di
    // has track 7 on Third. Ed has no credit in the seed and must not be listed at all.
    const Counts expected = {{1, {3, 1}}, {2, {2, 2}}, {3, {1, 0}}, {4, {1, 1}}};
    EXPECT_EQ(listed, expected);

    // Library 2 holds tracks 3 and 6, both credited to Ann, and track 6 is unavailable, so a
    // single artist with one track on one album remains.
    auto second = artists::list_artists(*state, 2, std::nullopt, std::nullopt);
    ASSERT_TRUE(second);
    // Fatal on purpose, since the next check reads the first item and must not run on an empty
    // list.
    ASSERT_EQ(second->items.size(), 1u);
    EXPECT_EQ(std::make_tuple(second->items[0].id, second->items[0].track_count, second->items[0].album_count),
              std::make_tuple(std::int64_t{1}, std::int64_t{1}, std::int64_t{1}));

    auto genres = genres::list_genres(*state, std::nullopt);
    ASSERT_TRUE(genres);
    Counts genre_counts;
    for (const auto& row : genres->items) genre_counts[row.id] = {row.track_count, 0};
    // Rock has tracks 1, 2 and 5, with the unavailable track 6 left out; Jazz has 2 and 3; Folk
    // has 4.
    const Counts genres_expected = {{1, {3, 0}}, {2, {2, 0}}, {3, {1, 0}}};
    EXPECT_EQ(genre_counts, genres_expected);
}

// A profile that already holds tracks when the sums arrive: the migration fills
// them from the rows it finds.
TEST(CreditGenreSumsMigration, FillsTheSumsFromTheTracksAlreadyThere) {
    test::TempDir tmp;
    // Receives the migrations that sort before the sums migration, so the schema can be brought to
    // the state just before the sums exist.
    const auto earlier = tmp.path() / "earlier";
    std::filesystem::create_directories(earlier);
    // The sums migration and those after it (which may build on its triggers)
    // run once the tracks are there.
    std::filesystem::path sums_migration;
    std::vector<std::filesystem::path> migrations;
    for (const auto& entry : std::filesystem::directory_iterator(test::profile_migrations_dir()))
        migrations.push_back(entry.path());
    // directory_iterator gives no fixed order, and the split below depends on the order of the
    // file names.
    std::sort(migrations.begin(), migrations.end());
    std::vector<std::filesystem::path> from_sums;
    for (const auto& path : migrations) {
        // The name is tested before the file is sorted into a group, so the sums migration itself
        // already lands in the second one, followed by everything after it.
        if (path.filename().string().find("_credit_genre_sums") != std::string::npos) sums_migration = path;
        if (sums_migration.empty())
            std::filesystem::copy_file(path, earlier / path.filename());
        else
            from_sums.push_back(path);
    }
    // Without a match every migration would have gone into the first folder, and the seed would be
    // written with the sums already in place.
    ASSERT_FALSE(sums_migration.empty());

    auto conn = db::SqliteConnection::open(tmp.path() / "data.db");
    ASSERT_TRUE(conn) << conn.error().message;
    auto applied = test::apply_migration_folder(**conn, earlier);
    ASSERT_TRUE(applied) << applied.error();
    // Written between the two batches, so these rows exist before the sums do and can only be
    // counted by the migration's own fill.
    ASSERT_TRUE((*conn)->exec(kSeed));

    // A second folder holding only the remaining migrations, applied to the same connection.
    const auto last = tmp.path() / "last";
    std::filesystem::create_directories(last);
    for (const auto& path : from_sums) std::filesystem::copy_file(path, last / path.filename());
    applied = test::apply_migration_folder(**conn, last);
    ASSERT_TRUE(applied) << applied.error();

    EXPECT_EQ(read_rows(**conn, kArtistSumsKept), read_rows(**conn, kArtistSumsFromTracks));
    EXPECT_EQ(read_rows(**conn, kArtistTotalsKept), read_rows(**conn, kArtistTotalsFromTracks));
    EXPECT_EQ(read_rows(**conn, kGenreSumsKept), read_rows(**conn, kGenreSumsFromTracks));
    // Two empty results would also be equal, so this makes sure the migration did write sums.
    EXPECT_FALSE(read_rows(**conn, kArtistSumsKept).empty());
}

}  // namespace
}  // namespace larkspin::library
