// Track listing and search on a generated profile of 100,000 tracks, each compared
// with a full scan of the track table in the same run. The listing and the search
// should each take under a tenth of the scan's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/canonical/pinyin.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/tracks.hpp"

namespace {

using namespace larkspin;

// Builds a profile database in a temporary folder from the project's own migration files, fills it
// with generated artists, albums and tracks, and times three reads through one connection pool.
// The full scan sets the yardstick for the listing page and the three-word search. The profile is
// a function-local static, so the first benchmark to ask for it pays for the building before its
// loop starts, and the others reuse it. The benchmarks only read, so their order does not matter.
constexpr int kTracks = 100'000;
constexpr int kArtists = 5'000;
constexpr int kAlbums = 10'000;

// Two steps up from this source file, so /x/bench/repository_bench.cpp gives /x. The migrations
// are read from there at run time, so the source tree must still be in place when the benchmark
// runs.
const std::filesystem::path kSourceDir = std::filesystem::path(__FILE__).parent_path().parent_path();

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "repository_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

void apply_folder(db::SqliteConnection& conn, const std::filesystem::path& folder) {
    check(db::prepare_common(conn).has_value(), "prepare connection");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".sql") files.push_back(e.path());
    // directory_iterator gives no particular order, but migrations build on each other. The sort
    // compares text, so numbers in file names need equal width: "10.sql" would run before "2.sql".
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        // Each file runs as its own transaction, so it must not contain a BEGIN of its own, which
        // SQLite refuses inside a transaction. The added semicolon closes a last statement that
        // lacks one; after a finished statement it is merely empty.
        auto done = conn.exec("BEGIN;" + text.str() + ";COMMIT;");
        check(done.has_value(), f.filename().string() + ": " + (done ? "" : done.error().message));
    }
}

// Words of a few thousand distinct titles; "moon", "dream" and "night" meet in a
// few hundred of them.
const std::vector<std::string> kWords = {
    "moon", "dream", "night", "love", "river", "light", "heart", "fire", "rain", "summer", "winter", "ocean",
    "stone", "golden", "silver", "shadow", "morning", "city", "road", "home", "wild", "blue", "red", "green",
    "dance", "song", "star", "sky", "wind", "storm", "Été", "Café", "Niño", "晴天", "七里香", "forever", "alone",
    "together", "echo", "mirror", "garden", "paper", "glass", "velvet", "thunder", "honey", "ghost", "angel",
    "desert", "island"};

void generate(db::SqliteConnection& conn) {
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t bound) {
        // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The low
        // bits of such a generator repeat quickly, so eight are dropped before the remainder is
        // taken. From seed 7 the first state is 3429651764, shifted to 13397077, and a bound of 50
        // gives 27. The fixed seed makes a given build generate the same profile on every run.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    check(conn.exec("BEGIN").has_value(), "begin");
    check(conn.execute("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)").has_value(),
          "library");
    {
        auto stmt = conn.prepare("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (?, ?, lower(?), '')");
        for (int i = 1; i <= kArtists; ++i) {
            // The trailing number keeps names distinct although the words repeat, and every
            // seventh artist starts with "The ", for example "The river stone 14".
            const std::string name = (i % 7 == 0 ? "The " : "") + kWords[next(kWords.size())] + " " +
                                     kWords[next(kWords.size())] + " " + std::to_string(i);
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            stmt->reset();
            check(stmt->bind_all(std::int64_t{i}, name, name).has_value() && stmt->run().has_value(), "artist");
        }
    }
    {
        auto stmt = conn.prepare(
            "INSERT INTO album (id, title, canonical_title, artist_id, year, pinyin) VALUES (?, ?, lower(?), ?, ?, '')");
        for (int i = 1; i <= kAlbums; ++i) {
            const std::string title = kWords[next(kWords.size())] + " " + kWords[next(kWords.size())] + " " +
                                      std::to_string(i);
            stmt->reset();
            // 1 + next(kArtists) covers exactly the ids 1 to 5000 inserted above, so every album
            // refers to an existing artist.
            check(stmt->bind_all(std::int64_t{i}, title, title, std::int64_t{1 + next(kArtists)},
                                 std::int64_t{1960 + next(60)})
                          .has_value() &&
                      stmt->run().has_value(),
                  "album");
        }
    }
    {
        auto track = conn.prepare(
            "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " primary_artist, track_number, disc_number, year, duration_ms, bitrate, sample_rate, channels, codec,"
            " added_at, rating, pinyin) VALUES (?, 1, ?, 'hash', 30000000, 1, ?, ?, ?, ?, 1, ?, ?, 1000, 44100, 2,"
            " 'FLAC', ?, ?, ?)");
        auto credit = conn.prepare("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0)");
        for (int i = 1; i <= kTracks; ++i) {
            // Album and artist are drawn independently, so a track's artist is often not the
            // artist of its album.
            const std::int64_t album = 1 + next(kAlbums);
            const std::int64_t artist = 1 + next(kArtists);
            const std::string title = kWords[next(kWords.size())] + " " + kWords[next(kWords.size())] + " " +
                                      kWords[next(kWords.size())];
            track->reset();
            // The eleven values fill the question marks in order, while the remaining columns are
            // literals in the SQL; a new placeholder needs its value at the matching position.
            // Durations run from 60,000 to 459,999 ms and ratings from 0 to 5. A title without a
            // pinyin value stores an empty string.
            check(track->bind_all(std::int64_t{i}, "/music/" + std::to_string(i) + ".flac", title, album, artist,
                                  std::int64_t{1 + next(14)}, std::int64_t{1960 + next(60)},
                                  std::int64_t{60'000 + next(400'000)}, std::int64_t{next(1'000'000)},
                                  std::int64_t{next(6)}, canonical::pinyin_blob(title).value_or(""))
                          .has_value() &&
                      track->run().has_value(),
                  "track");
            // Credits the same artist that the track row names as primary, so the two tables
            // agree.
            credit->reset();
            check(credit->bind_all(std::int64_t{i}, artist).has_value() && credit->run().has_value(), "credit");
        }
    }
    check(conn.exec("COMMIT").has_value(), "commit");
    // ANALYZE records table and index statistics for SQLite's query planner, so it has to come
    // after the rows are in.
    check(conn.exec("ANALYZE").has_value(), "analyze");
}

struct Profile {
    std::filesystem::path dir;
    std::shared_ptr<db::Pool> pool;

    Profile() {
        // The process id keeps two simultaneous runs out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("larkspin-repository-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        {
            auto app = db::SqliteConnection::open(dir / "app.db");
            check(app.has_value(), "open app.db");
            apply_folder(**app, kSourceDir / "src/app/db/migrations/app");
            auto data = db::SqliteConnection::open(dir / "data.db");
            check(data.has_value(), "open data.db");
            apply_folder(**data, kSourceDir / "src/app/db/migrations/profile");
            generate(**data);
        }
        // The pool opens only after the block above has released the two set-up connections.
        auto opened = db::Pool::open(profile_db::pool_options(dir / "data.db", dir / "app.db"));
        check(opened.has_value(), "open pool");
        pool = *opened;
    }
    ~Profile() {
        // The pool lets go of the database files before their folder is deleted. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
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

void BM_FullTrackScan(benchmark::State& state) {
    auto& p = profile();
    for (auto _ : state) {
        auto conn = p.pool->acquire();
        auto stmt = (*conn)->cached("SELECT * FROM track");
        std::size_t rows = 0;
        while (*(*stmt)->step()) {
            // Stepping alone does not hand over a row's values, so each integer, real and text
            // column is read by its stored type, and DoNotOptimize keeps the compiler from
            // dropping the reads. Nulls and blobs fall to the default and are passed over.
            for (int c = 0; c < (*stmt)->column_count(); ++c) {
                switch ((*stmt)->column_type(c)) {
                    case db::SqliteStatement::ColumnType::Integer: benchmark::DoNotOptimize((*stmt)->column_int64(c)); break;
                    case db::SqliteStatement::ColumnType::Real: benchmark::DoNotOptimize((*stmt)->column_double(c)); break;
                    case db::SqliteStatement::ColumnType::Text: benchmark::DoNotOptimize((*stmt)->column_text(c)); break;
                    default: break;
                }
            }
            ++rows;
        }
        check(rows == kTracks, "scan row count");
    }
}
BENCHMARK(BM_FullTrackScan)->Unit(benchmark::kMillisecond);

void BM_ListPageDefaultOrder(benchmark::State& state) {
    auto& p = profile();
    TrackRepository repo(*p.pool);
    for (auto _ : state) {
        auto page = repo.list_window({}, TrackOrder::Default, std::nullopt, RowWindow{500, 0});
        // With 100,000 tracks the first page must be full; a shorter one would make the listing
        // look faster than it is.
        check(page.has_value() && page->size() == 500, "page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_ListPageDefaultOrder)->Unit(benchmark::kMillisecond);

void BM_SearchThreeWords(benchmark::State& state) {
    auto& p = profile();
    TrackRepository repo(*p.pool);
    const SearchTerms terms{{"moon", "dream", "night"}, false};
    for (auto _ : state) {
        auto found = repo.search(terms, 50);
        // An empty result ends the run, so a search that finds nothing cannot pass for a quick
        // one.
        check(found.has_value() && !found->empty(), "search");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchThreeWords)->Unit(benchmark::kMillisecond);

}  // namespace
