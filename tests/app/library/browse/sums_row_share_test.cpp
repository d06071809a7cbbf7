// The sums that triggers keep, per album, year, credited artist and genre, are
// kept by each track's share: after random mixes of every kind of write (in the
// scan's deferred batches too) every table equals a count from scratch, and the
// writes of one track cost as many SQLite steps in an album of thousands of
// tracks as in an album of a few.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/profile_fixture.hpp"
#include "sums_recounts.hpp"

namespace larkspin::library::sums_row_share_test {
namespace {

using sums_recounts::expect_every_sum_a_recount;

constexpr int kLibraries = 2;
constexpr int kAlbums = 6;
constexpr int kArtists = 6;
constexpr int kGenres = 4;

// Two libraries of two folders each; albums, artists and genres to draw from.
constexpr std::string_view kSeed = R"(
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'One', 1, 1), (2, 'Two', 1, 1);
INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/one/a'), (2, 1, '/one/b'), (3, 2, '/two/a'),
    (4, 2, '/two/b');
INSERT INTO album (id, title, canonical_title) VALUES (1, 'A1', 'a1'), (2, 'A2', 'a2'), (3, 'A3', 'a3'),
    (4, 'A4', 'a4'), (5, 'A5', 'a5'), (6, 'A6', 'a6');
INSERT INTO artist (id, name, canonical_name) VALUES (1, 'R1', 'r1'), (2, 'R2', 'r2'), (3, 'R3', 'r3'),
    (4, 'R4', 'r4'), (5, 'R5', 'r5'), (6, 'R6', 'r6');
INSERT INTO genre (id, name, canonical_name) VALUES (1, 'G1', 'g1'), (2, 'G2', 'g2'), (3, 'G3', 'g3'),
    (4, 'G4', 'g4');
)";

std::string sql_or_null(std::int64_t value) { return value < 0 ? "NULL" : std::to_string(value); }

// Draws the writes of one random mix; every statement it makes is kept, so a
// failure shows the whole batch that led to it.
class RandomWrites {
public:
    RandomWrites(db::SqliteConnection& conn, unsigned seed) : conn_(conn), random_(seed) {}

    void batch(int writes, bool deferred, std::vector<std::string>& done) {
        run("BEGIN IMMEDIATE", done);
        if (deferred) run("INSERT INTO index_deferral (id) VALUES (1)", done);
        deferred_from_ = deferred ? last_track_ : -1;
        for (int i = 0; i < writes; ++i) run(next_write(), done);
        if (deferred) run("DELETE FROM index_deferral", done);
        run("COMMIT", done);
    }

private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    std::int64_t pick_of(std::initializer_list<std::int64_t> values) {
        return *(values.begin() + pick(0, static_cast<int>(values.size()) - 1));
    }

    void run(const std::string& sql, std::vector<std::string>& done) {
        done.push_back(sql);
        auto ran = conn_.exec(sql);
        ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
    }

    // The id of a random row of `table` (its rowid), or -1 when it has none. In
    // a deferred batch, half the time one of (or one of the rows of) the tracks
    // the batch added, whose sums the catch-up has still to count.
    std::int64_t random_row(const std::string& table, const char* track_column) {
        std::string rows = "FROM " + table;
        if (deferred_from_ >= 0 && chance(50))
            rows += " WHERE " + std::string(track_column) + " > " + std::to_string(deferred_from_);
        auto count = conn_.prepare("SELECT count(*) " + rows);
        if (!count || !count->step().value_or(false) || count->column_int64(0) == 0) return -1;
        const auto n = count->column_int64(0);
        auto row = conn_.prepare("SELECT rowid " + rows + " ORDER BY rowid LIMIT 1 OFFSET " +
                                 std::to_string(pick(0, static_cast<int>(n - 1))));
        if (!row || !row->step().value_or(false)) return -1;
        return row->column_int64(0);
    }

    std::string album() { return chance(20) ? "NULL" : std::to_string(pick(1, kAlbums)); }
    std::string bit_depth() { return sql_or_null(pick_of({-1, 16, 16, 24, 32})); }
    std::string sample_rate() { return sql_or_null(pick_of({-1, 44100, 44100, 48000, 96000})); }
    std::string year() { return sql_or_null(pick_of({-1, 0, 1999, 2001, 2001, 12000})); }

    std::string insert_track() {
        const int folder = pick(1, 2 * kLibraries);
        const std::string id = std::to_string(++last_track_);
        std::string sql =
            "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
            " album_id, year, duration_ms, sample_rate, bit_depth, added_at, is_available) VALUES (" +
            id + ", " + std::to_string((folder + 1) / 2) + ", " + std::to_string(folder) + ", '/t/" + id + "', 'h', 1, 1, 't', " +
            album() + ", " + year() + ", " + std::to_string(pick(1, 9) * 100) + ", " + sample_rate() + ", " +
            bit_depth() + ", " + std::to_string(pick(1, 30)) + ", " + (chance(85) ? "1" : "0") + ");";
        // Credits, one artist now and then twice in two roles, and genres.
        for (int c = pick(0, 3); c > 0; --c)
            sql += "INSERT OR IGNORE INTO track_artist (track_id, artist_id, role) VALUES (" + id + ", " +
                   std::to_string(pick(1, kArtists)) + ", '" + (chance(50) ? "main" : "feature") + "');";
        for (int g = pick(0, 2); g > 0; --g)
            sql += "INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES (" + id + ", " +
                   std::to_string(pick(1, kGenres)) + ");";
        return sql;
    }

    std::string update_track(std::int64_t track) {
        const std::string where = " WHERE id = " + std::to_string(track);
        switch (pick(0, 9)) {
            case 0: return "UPDATE track SET duration_ms = " + std::to_string(pick(1, 9) * 100) + where;
            case 1: return "UPDATE track SET bit_depth = " + bit_depth() + where;
            case 2: return "UPDATE track SET sample_rate = " + sample_rate() + where;
            case 3: return "UPDATE track SET added_at = " + std::to_string(pick(1, 30)) + where;
            case 4: return "UPDATE track SET is_available = 1 - is_available" + where;
            case 5: return "UPDATE track SET album_id = " + album() + where;
            case 6: {
                // To the other library, into one of its folders.
                const int folder = pick(1, 2 * kLibraries);
                return "UPDATE OR IGNORE track SET library_id = " + std::to_string((folder + 1) / 2) +
                       ", folder_id = " + std::to_string(folder) + where;
            }
            case 7: return "UPDATE track SET year = " + year() + where;
            case 8:
                // A moved file's row follows it, available again.
                return "UPDATE track SET file_path = '/moved/" + std::to_string(++moves_) +
                       "', folder_id = (SELECT id FROM library_folder WHERE library_id = track.library_id"
                       " ORDER BY id LIMIT 1 OFFSET " + std::to_string(pick(0, 1)) + "), is_available = 1" + where;
            default:
                // A rescan writes every column back.
                return "UPDATE track SET album_id = album_id, library_id = library_id, is_available = is_available,"
                       " duration_ms = duration_ms, bit_depth = bit_depth, sample_rate = sample_rate,"
                       " added_at = added_at, year = year" + where;
        }
    }

    std::string credit_write() {
        const std::int64_t credit = random_row("track_artist", "track_id");
        const std::int64_t track = random_row("track", "id");
        switch (pick(0, 3)) {
            case 0:
                if (track < 0) return "SELECT 1";
                return "INSERT OR IGNORE INTO track_artist (track_id, artist_id, role) VALUES (" +
                       std::to_string(track) + ", " + std::to_string(pick(1, kArtists)) + ", '" +
                       (chance(50) ? "main" : "remixer") + "')";
            case 1: return "DELETE FROM track_artist WHERE rowid = " + std::to_string(credit);
            case 2:
                return "UPDATE OR IGNORE track_artist SET artist_id = " + std::to_string(pick(1, kArtists)) +
                       " WHERE rowid = " + std::to_string(credit);
            default:
                if (track < 0) return "SELECT 1";
                return "UPDATE OR IGNORE track_artist SET track_id = " + std::to_string(track) +
                       " WHERE rowid = " + std::to_string(credit);
        }
    }

    std::string genre_write() {
        const std::int64_t row = random_row("track_genre", "track_id");
        const std::int64_t track = random_row("track", "id");
        switch (pick(0, 3)) {
            case 0:
                if (track < 0) return "SELECT 1";
                return "INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES (" + std::to_string(track) +
                       ", " + std::to_string(pick(1, kGenres)) + ")";
            case 1: return "DELETE FROM track_genre WHERE rowid = " + std::to_string(row);
            case 2:
                return "UPDATE OR IGNORE track_genre SET genre_id = " + std::to_string(pick(1, kGenres)) +
                       " WHERE rowid = " + std::to_string(row);
            default:
                if (track < 0) return "SELECT 1";
                return "UPDATE OR IGNORE track_genre SET track_id = " + std::to_string(track) +
                       " WHERE rowid = " + std::to_string(row);
        }
    }

    // Writes of many rows in one statement, and cascades from the rows tracks
    // refer to; each row taken away comes back under the same id.
    std::string statement_of_many() {
        const std::string album_id = std::to_string(pick(1, kAlbums));
        switch (pick(0, 6)) {
            case 0: return "UPDATE track SET is_available = 1 - is_available WHERE album_id = " + album_id;
            case 1: return "UPDATE track SET bit_depth = " + bit_depth() + " WHERE album_id = " + album_id;
            case 2:
                return "UPDATE track SET album_id = " + std::to_string(pick(1, kAlbums)) +
                       " WHERE album_id = " + album_id;
            case 3: return "DELETE FROM track WHERE folder_id = " + std::to_string(pick(1, 2 * kLibraries));
            case 4:
                return "DELETE FROM album WHERE id = " + album_id + "; INSERT INTO album (id, title, canonical_title)"
                       " VALUES (" + album_id + ", 'A', 'a')";
            case 5: {
                const std::string artist = std::to_string(pick(1, kArtists));
                return "DELETE FROM artist WHERE id = " + artist + "; INSERT INTO artist (id, name, canonical_name)"
                       " VALUES (" + artist + ", 'R', 'r" + artist + "')";
            }
            default: {
                const std::string genre = std::to_string(pick(1, kGenres));
                return "DELETE FROM genre WHERE id = " + genre + "; INSERT INTO genre (id, name, canonical_name)"
                       " VALUES (" + genre + ", 'G', 'g" + genre + "')";
            }
        }
    }

    std::string next_write() {
        const int kind = pick(1, 100);
        const std::int64_t track = random_row("track", "id");
        if (kind <= 30 || track < 0) return insert_track();
        if (kind <= 60) return update_track(track);
        if (kind <= 70) return "DELETE FROM track WHERE id = " + std::to_string(track);
        if (kind <= 80) return credit_write();
        if (kind <= 90) return genre_write();
        if (kind <= 99) return statement_of_many();
        // A whole library goes, and comes back empty.
        return "DELETE FROM library WHERE id = 2; INSERT INTO library (id, name, created_at, updated_at)"
               " VALUES (2, 'Two', 1, 1); INSERT INTO library_folder (id, library_id, path) VALUES (3, 2, '/two/a'),"
               " (4, 2, '/two/b')";
    }

    db::SqliteConnection& conn_;
    std::mt19937 random_;
    std::int64_t last_track_ = 0;
    std::int64_t deferred_from_ = -1;  // the last track before the deferred batch; -1 outside one
    int moves_ = 0;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
}

TEST(SumsRowShare, RandomMixesOfWritesKeepEverySumAsACountFromScratch) {
    constexpr int kBatches = 60;
    for (const unsigned seed : {1u, 2u, 3u}) {
        test::ProfileDb db;
        auto conn = db.pool().acquire();
        ASSERT_TRUE(conn) << conn.error().message;
        ASSERT_TRUE((*conn)->exec(kSeed));
        RandomWrites writes(**conn, seed);
        for (int batch = 0; batch < kBatches; ++batch) {
            std::vector<std::string> done;
            // A third of the batches defer the sums of their new tracks, as the
            // scan does, and change those tracks before the catch-up.
            writes.batch(20, batch % 3 == 1, done);
            if (HasFatalFailure()) return;
            expect_every_sum_a_recount(**conn, "seed " + std::to_string(seed) + ", batch " +
                                                   std::to_string(batch) + ":" + joined(done));
            if (HasFailure()) return;
        }
    }
}

// The SQLite steps one statement takes, its triggers included.
std::int64_t steps_of(db::SqliteConnection& conn, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn.raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(conn.raw());
        return -1;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    const std::int64_t steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
    if (sqlite3_finalize(stmt) != SQLITE_OK) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(conn.raw());
    return steps;
}

// Album 1 of `large` tracks and album 2 of 20, each track credited to the
// album's artist and holding its genre, all with the same bit depth, sample
// rate and added time (so each track holds its album's extremes). Tracks of
// album 1 are 1..large, of album 2 from 1,000,001. Written as the scan writes a
// batch, its sums counted by the catch-up.
void fill_two_albums(db::SqliteConnection& conn, int large) {
    ASSERT_TRUE(conn.exec(kSeed));
    ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE; INSERT INTO index_deferral (id) VALUES (1)"));
    auto track = conn.prepare(
        "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " year, duration_ms, sample_rate, bit_depth, added_at) VALUES (?1, 1, 1, '/t/' || ?1, 'h', 1, 1, 't', ?2,"
        " 2001, 1000, 44100, 16, 5)");
    auto credit = conn.prepare("INSERT INTO track_artist (track_id, artist_id) VALUES (?, ?)");
    auto genre = conn.prepare("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)");
    ASSERT_TRUE(track && credit && genre);
    const auto add = [&](std::int64_t id, std::int64_t album) {
        for (db::SqliteStatement* stmt : {&*track, &*credit, &*genre}) {
            stmt->reset();
            ASSERT_TRUE(stmt->bind_all(id, album));
            ASSERT_TRUE(stmt->run());
        }
    };
    for (int i = 1; i <= large; ++i) add(i, 1);
    for (int i = 1; i <= 20; ++i) add(1'000'000 + i, 2);
    ASSERT_TRUE(conn.exec("DELETE FROM index_deferral; COMMIT"));
}

struct OneTrackWrite {
    const char* what;
    // {track} stands for the track's id, {album} for its album's.
    const char* sql;
    // On the track of the write before (which left it unavailable or moved),
    // rather than on a track of its own.
    bool same_track = false;
};

// Each write on its own track of the album, in this order.
const OneTrackWrite kOneTrackWrites[] = {
    {"marked unavailable", "UPDATE track SET is_available = 0 WHERE id = {track}"},
    {"available again", "UPDATE track SET is_available = 1 WHERE id = {track}", true},
    {"its bit depth lowered below the album's best", "UPDATE track SET bit_depth = 8 WHERE id = {track}"},
    {"its sample rate lowered below the album's best", "UPDATE track SET sample_rate = 8000 WHERE id = {track}"},
    {"added later than the album's first", "UPDATE track SET added_at = 50 WHERE id = {track}"},
    {"its duration changed", "UPDATE track SET duration_ms = 3000 WHERE id = {track}"},
    {"moved out of the album", "UPDATE track SET album_id = 3 WHERE id = {track}"},
    {"moved back into the album", "UPDATE track SET album_id = {album} WHERE id = {track}", true},
    {"deleted with its credit and genre", "DELETE FROM track WHERE id = {track}"},
    {"its credit removed", "DELETE FROM track_artist WHERE track_id = {track}"},
    {"a credit added", "INSERT INTO track_artist (track_id, artist_id) VALUES ({track}, 5)"},
    {"its genre removed", "DELETE FROM track_genre WHERE track_id = {track}"},
    {"a genre given", "INSERT INTO track_genre (track_id, genre_id) VALUES ({track}, 4)"},
    {"a new track added",
     "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,"
     " duration_ms, sample_rate, bit_depth, added_at) VALUES ({track} + 500000, 1, 1, '/new/{track}', 'h', 1, 1, 't',"
     " {album}, 1000, 44100, 16, 5)"},
};

std::string with_ids(std::string sql, std::int64_t track, int album) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{track}", std::to_string(track)},
                                     std::pair<std::string, std::string>{"{album}", std::to_string(album)}})
        for (auto at = sql.find(key); at != std::string::npos; at = sql.find(key)) sql.replace(at, key.size(), value);
    return sql;
}

TEST(SumsRowShare, AWriteOfOneTrackCostsTheSameInAnAlbumOfThousands) {
    constexpr int kLarge = 2000;
    test::ProfileDb db;
    auto conn = db.pool().acquire();
    ASSERT_TRUE(conn) << conn.error().message;
    fill_two_albums(**conn, kLarge);
    if (HasFatalFailure()) return;
    std::int64_t track = 0;
    for (const OneTrackWrite& write : kOneTrackWrites) {
        if (!write.same_track) ++track;
        const std::int64_t in_large = steps_of(**conn, with_ids(write.sql, track, 1));
        const std::int64_t in_small = steps_of(**conn, with_ids(write.sql, 1'000'000 + track, 2));
        EXPECT_LE(in_large, 2 * in_small) << write.what << ": " << in_large << " steps in an album of " << kLarge
                                          << ", " << in_small << " in one of 20";
    }
    expect_every_sum_a_recount(**conn, "the writes of one track");
}

}  // namespace
}  // namespace larkspin::library::sums_row_share_test
