// Shuffle of a 10,000-entry library queue on a generated profile, compared with
// one full read of the queue as the queue view reads it (every entry joined to
// its track, album, artwork and artists) in the same run. A shuffle should take
// no longer than that read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/queue/shuffle/shuffle.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"

namespace {

using namespace larkspin;

// Builds app and data databases from the source tree's migration scripts, fills the data one with
// a queue, and times shuffles against a walk over the listing query. The Profile that owns them is
// made on the first call of profile() and shared by the benchmarks, so the shuffle state one
// leaves behind is what the next one meets. Set-up failures go through check, which ends the
// process, so no time is reported for work that failed.
constexpr int kEntries = 10'000;
constexpr int kArtists = 800;
// Ten tracks go to an album, so 1,000 albums cover exactly 10,000 entries. Raising kEntries
// without this would give tracks album ids that have no row.
constexpr int kAlbums = 1'000;
// Album i points at artwork i, so this must not fall below kAlbums.
constexpr int kArtworks = 1'000;

// Two parent steps: from the file to bench, then to the source root. If the compiler was given a
// relative path, it resolves against the working directory at run time.
const std::filesystem::path kSourceDir = std::filesystem::path(__FILE__).parent_path().parent_path();

// The queue view's listing: the entry query of the queue store without its
// position filter and limit.
constexpr std::string_view kQueueListing =
    "SELECT t.id, t.file_path, t.duration_ms, t.title, t.primary_artist AS artist_id,\n"
    "       (SELECT GROUP_CONCAT(name, ', ') FROM (\n"
    "            SELECT ar2.name AS name FROM track_artist ta2\n"
    "              JOIN artist ar2 ON ar2.id = ta2.artist_id\n"
    "             WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,\n"
    "       (SELECT GROUP_CONCAT(id, ',') FROM (\n"
    "            SELECT ta2.artist_id AS id FROM track_artist ta2\n"
    "             WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,\n"
    "       al.title AS album_title, t.album_id, aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       t.bitrate, t.sample_rate, t.channels, t.bit_depth, t.codec, t.file_size\n"
    "  FROM queue_item q\n"
    "  JOIN track t ON t.id = q.track_id\n"
    "  LEFT JOIN album al ON al.id = t.album_id\n"
    "  LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)\n"
    " ORDER BY q.position";

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "queue_shuffle_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

// Runs the folder's .sql files in name order, each inside a transaction of its own. A script must
// therefore not begin or commit one itself, as SQLite does not nest transactions.
void apply_folder(db::SqliteConnection& conn, const std::filesystem::path& folder) {
    check(db::prepare_common(conn).has_value(), "prepare connection");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".sql") files.push_back(e.path());
    // directory_iterator gives no particular order, and a later script may rely on tables from an
    // earlier one.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        auto done = conn.exec("BEGIN;" + text.str() + ";COMMIT;");
        // The message is built before check is called, on success too, so error() may be read only
        // when there is no value.
        check(done.has_value(), f.filename().string() + ": " + (done ? "" : done.error().message));
    }
}

template <class... Values>
void run(db::SqliteStatement& stmt, const std::string& what, const Values&... values) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes before the new values.
    stmt.reset();
    check(stmt.bind_all(values...).has_value() && stmt.run().has_value(), what);
}

// Albums of about ten tracks with artwork, one or two credited artists per
// track, and a queue of every track with one entry in twenty queued by hand.
void generate(db::SqliteConnection& conn) {
    // A fixed seed gives the same library in every run. The draws form one sequence, so adding or
    // reordering a next() call changes the values after it.
    std::uint32_t seed = 11;
    auto next = [&seed](std::uint32_t bound) {
        // Unsigned arithmetic wraps at 2^32. The low bits of such a generator repeat quickly, so
        // the lowest eight are dropped. From seed 11 the state becomes 3548745448, shifted
        // 13862286, and modulo 800 that is 686: album 1 gets artist 687.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    // One transaction for the whole fill; otherwise each insert would commit on its own.
    check(conn.exec("BEGIN").has_value(), "begin");
    check(conn.execute("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)").has_value(),
          "library");
    // Artwork and artists come before albums, and albums before tracks, so the ids a row refers to
    // exist when it is inserted.
    auto artwork = conn.prepare(
        "INSERT INTO artwork (id, hash, format, source, created_at) VALUES (?, ?, 'jpg', 'embedded', 0)");
    for (int i = 1; i <= kArtworks; ++i) run(*artwork, "artwork", std::int64_t{i}, "hash" + std::to_string(i));
    auto artist = conn.prepare("INSERT INTO artist (id, name, canonical_name) VALUES (?, ?, lower(?))");
    for (int i = 1; i <= kArtists; ++i) {
        const std::string name = "Artist " + std::to_string(i);
        run(*artist, "artist", std::int64_t{i}, name, name);
    }
    auto album = conn.prepare(
        "INSERT INTO album (id, title, canonical_title, artist_id, artwork_id) VALUES (?, ?, lower(?), ?, ?)");
    for (int i = 1; i <= kAlbums; ++i) {
        const std::string title = "Album " + std::to_string(i);
        run(*album, "album", std::int64_t{i}, title, title, std::int64_t{1 + next(kArtists)}, std::int64_t{i});
    }
    auto track = conn.prepare(
        "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " primary_artist, track_number, disc_number, duration_ms, bitrate, sample_rate, channels, codec, added_at)"
        " VALUES (?, 1, ?, 'hash', 30000000, 1, ?, ?, ?, ?, 1, 200000, 1000, 44100, 2, 'FLAC', 0)");
    auto credit =
        conn.prepare("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', ?)");
    auto entry = conn.prepare(
        "INSERT INTO queue_item (id, track_id, position, source_type, added_at, queued_by_hand)"
        " VALUES (?, ?, ?, 'library', 0, ?)");
    for (int i = 1; i <= kEntries; ++i) {
        // Integer division groups the tracks: 1 to 10 give album 1, 11 gives album 2, and 10,000
        // gives album 1,000.
        const std::int64_t album_id = 1 + (i - 1) / 10;
        const std::int64_t lead = 1 + next(kArtists);
        run(*track, "track", std::int64_t{i}, "/music/" + std::to_string(i) + ".flac", "Track " + std::to_string(i),
            album_id, lead, std::int64_t{1 + (i - 1) % 10});
        run(*credit, "credit", std::int64_t{i}, lead, std::int64_t{0});
        // About one track in three gets a second artist, the one after the lead. Lead 800 wraps to
        // 1, so the two differ and the track does not credit one artist twice.
        if (next(3) == 0) run(*credit, "credit", std::int64_t{i}, std::int64_t{1 + (lead % kArtists)}, std::int64_t{1});
        // Positions count from 0 while ids count from 1: track 1 sits at position 0, track 10,000
        // at 9,999.
        run(*entry, "entry", std::int64_t{i}, std::int64_t{i}, std::int64_t{i - 1},
            std::int64_t{next(20) == 0 ? 1 : 0});
    }
    check(conn.exec("COMMIT").has_value(), "commit");
    // Puts the current entry partway into the queue; the index has to stay below kEntries.
    check(conn.exec("UPDATE profile_setting SET value = '1234' WHERE key = 'queue.current_index'").has_value(),
          "cursor");
    // Gathers the query planner's statistics, which is why it follows the inserts.
    check(conn.exec("ANALYZE").has_value(), "analyze");
}

struct Profile {
    std::filesystem::path dir;
    std::shared_ptr<db::Pool> pool;

    Profile() {
        // The process id keeps two runs at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("larkspin-queue-shuffle-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        {
            // The block ends the life of both set-up handles before the pool opens the same files.
            auto app = db::SqliteConnection::open(dir / "app.db");
            check(app.has_value(), "open app.db");
            apply_folder(**app, kSourceDir / "src/app/db/migrations/app");
            auto data = db::SqliteConnection::open(dir / "data.db");
            check(data.has_value(), "open data.db");
            apply_folder(**data, kSourceDir / "src/app/db/migrations/profile");
            generate(**data);
        }
        auto opened = db::Pool::open(profile_db::pool_options(dir / "data.db", dir / "app.db"));
        check(opened.has_value(), "open pool");
        pool = *opened;
    }
    // The pool is closed and released before its files are deleted. The error_code overload keeps
    // a failed removal from throwing out of the destructor.
    ~Profile() {
        pool->close();
        pool.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Profile& profile() {
    static Profile p;
    return p;
}

void BM_QueueViewRead(benchmark::State& state) {
    auto& p = profile();
    for (auto _ : state) {
        // Acquiring the connection and looking up the cached statement are inside the timed loop,
        // so they count towards the read.
        auto conn = p.pool->acquire();
        auto stmt = (*conn)->cached(kQueueListing);
        std::size_t rows = 0;
        while (*(*stmt)->step()) {
            // Stepping alone would leave the values unfetched; reading the columns and passing
            // them to DoNotOptimize keeps that cost in the measurement.
            for (int c = 0; c < (*stmt)->column_count(); ++c) {
                switch ((*stmt)->column_type(c)) {
                    case db::SqliteStatement::ColumnType::Integer:
                        benchmark::DoNotOptimize((*stmt)->column_int64(c));
                        break;
                    case db::SqliteStatement::ColumnType::Text:
                        benchmark::DoNotOptimize((*stmt)->column_text(c));
                        break;
                    default:
                        break;
                }
            }
            ++rows;
        }
        // The join to track is an inner one, so an entry without its track would show up here as a
        // missing row.
        check(rows == kEntries, "listing row count");
    }
}
BENCHMARK(BM_QueueViewRead)->Unit(benchmark::kMillisecond);

// A reshuffle by track while shuffled already (the stored order is kept).
void BM_ShuffleTracks(benchmark::State& state) {
    auto& p = profile();
    // The seed is raised before each call, so consecutive shuffles in a run get different seeds:
    // 2, 3, 4 and so on.
    std::uint64_t seed = 1;
    for (auto _ : state) check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Tracks, ++seed).has_value(), "tracks");
}
BENCHMARK(BM_ShuffleTracks)->Unit(benchmark::kMillisecond);

// A reshuffle by album while shuffled already.
void BM_ShuffleAlbums(benchmark::State& state) {
    auto& p = profile();
    std::uint64_t seed = 1;
    for (auto _ : state) check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Albums, ++seed).has_value(), "albums");
}
BENCHMARK(BM_ShuffleAlbums)->Unit(benchmark::kMillisecond);

// Turning shuffle on from an unshuffled queue (the stored order is written) and
// off again (restored and deleted): two operations per iteration.
void BM_ShuffleOnThenOff(benchmark::State& state) {
    auto& p = profile();
    // The shuffle benchmarks before this one leave the queue shuffled. Turning it off outside the
    // loop lets the first iteration start like the later ones.
    check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Off).has_value(), "off first");
    std::uint64_t seed = 1;
    for (auto _ : state) {
        check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Tracks, ++seed).has_value(), "on");
        check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Off).has_value(), "off");
    }
}
BENCHMARK(BM_ShuffleOnThenOff)->Unit(benchmark::kMillisecond);

}  // namespace
