// Moving, inserting and removing entries and shuffling a play queue of 10,000
// entries on a generated profile, each compared with one full read of the queue
// (every entry loaded as the queue view loads it) in the same run. An edit should
// cost no more than that read: the counter "x_full_read" is the edit's time
// divided by the read's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include "app/queue/edit/insert.hpp"
#include "app/queue/edit/move_item.hpp"
#include "app/queue/queue_track.hpp"
#include "app/queue/remove/remove_range.hpp"
#include "app/queue/store.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "support/profile_database.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"

namespace {

using namespace larkspin;

constexpr int kEntries = 10'000;
constexpr int kArtists = 800;
constexpr int kAlbums = 1'000;


void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "queue_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

template <class... Values>
void run(db::SqliteStatement& stmt, const Values&... values) {
    stmt.reset();
    check(stmt.bind_all(values...).has_value() && stmt.run().has_value(), std::string(stmt.sql()));
}

// A library of one track per entry (two credited artists each, album artwork) and
// a queue of every track.
void generate(db::SqliteConnection& conn) {
    check(conn.exec("BEGIN").has_value(), "begin");
    check(conn.exec("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)").has_value(),
          "library");
    auto artist = conn.prepare("INSERT INTO artist (id, name, canonical_name) VALUES (?, ?, lower(?))");
    for (int i = 1; i <= kArtists; ++i) run(*artist, std::int64_t{i}, "Artist " + std::to_string(i), "Artist " + std::to_string(i));
    auto artwork = conn.prepare("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (?, ?, 'jpg', "
                                "'embedded', 0)");
    auto album = conn.prepare("INSERT INTO album (id, title, canonical_title, artist_id, artwork_id) VALUES (?, ?, "
                              "lower(?), ?, ?)");
    for (int i = 1; i <= kAlbums; ++i) {
        run(*artwork, std::int64_t{i}, "hash" + std::to_string(i));
        run(*album, std::int64_t{i}, "Album " + std::to_string(i), "Album " + std::to_string(i), std::int64_t{1 + i % kArtists},
            std::int64_t{i});
    }
    auto track = conn.prepare(
        "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " primary_artist, duration_ms, bitrate, sample_rate, channels, codec, added_at)"
        " VALUES (?, 1, ?, 'hash', 30000000, 1, ?, ?, ?, 240000, 1000, 44100, 2, 'FLAC', 0)");
    auto credit = conn.prepare("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', ?)");
    auto entry = conn.prepare("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (?, ?, "
                              "'album', 0)");
    for (int i = 1; i <= kEntries; ++i) {
        const std::int64_t main_artist = 1 + i % kArtists;
        run(*track, std::int64_t{i}, "/music/" + std::to_string(i) + ".flac", "Track " + std::to_string(i),
            std::int64_t{1 + i % kAlbums}, main_artist);
        run(*credit, std::int64_t{i}, main_artist, std::int64_t{0});
        run(*credit, std::int64_t{i}, std::int64_t{1 + (i + 1) % kArtists}, std::int64_t{1});
        run(*entry, std::int64_t{i}, std::int64_t{i - 1});
    }
    check(conn.exec("COMMIT").has_value(), "commit");
    check(conn.exec("ANALYZE").has_value(), "analyze");
}

struct Profile {
    bench::ProfileDatabase database;
    db::Pool* pool = &database.pool();
    double full_read_seconds = 0;

    Profile() {
        auto made = pool->with_connection([](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            generate(conn);
            return {};
        });
        check(made.has_value(), "generate the library");
        full_read_seconds = measure_full_read();
    }

    std::size_t full_read() {
        auto rows = queue::all_entries(*pool);
        check(rows.has_value(), "full read");
        benchmark::DoNotOptimize(rows->data());
        return rows->size();
    }

    // The median of a few full reads: the yardstick of every edit below.
    double measure_full_read() {
        std::vector<double> runs;
        for (int i = 0; i < 15; ++i) {
            const auto start = std::chrono::steady_clock::now();
            check(full_read() == kEntries, "full read row count");
            runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }
};

Profile& profile() {
    static Profile p;
    return p;
}

// Times only `edit`; `restore` puts the queue back and is not counted.
template <class Edit, class Restore>
void timed_edits(benchmark::State& state, Edit edit, Restore restore) {
    auto& p = profile();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        edit(p);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
        restore(p);
    }
    state.counters["x_full_read"] = total / static_cast<double>(state.iterations()) / p.full_read_seconds;
}

void BM_FullQueueRead(benchmark::State& state) {
    auto& p = profile();
    for (auto _ : state) check(p.full_read() == kEntries, "full read row count");
    state.counters["x_full_read"] = 1.0;
}
BENCHMARK(BM_FullQueueRead)->Unit(benchmark::kMillisecond);

// The first entry to the end: every entry shifts by one place.
void BM_MoveFirstToLast(benchmark::State& state) {
    timed_edits(
        state, [](Profile& p) { check(queue_edit::move_item(*p.pool, 0, kEntries - 1).has_value(), "move"); },
        [](Profile& p) { check(queue_edit::move_item(*p.pool, kEntries - 1, 0).has_value(), "move back"); });
}
BENCHMARK(BM_MoveFirstToLast)->UseManualTime()->Unit(benchmark::kMillisecond);

// A move across the middle half of the queue.
void BM_MoveAcrossHalf(benchmark::State& state) {
    timed_edits(
        state,
        [](Profile& p) { check(queue_edit::move_item(*p.pool, kEntries / 4, 3 * kEntries / 4).has_value(), "move"); },
        [](Profile& p) {
            check(queue_edit::move_item(*p.pool, 3 * kEntries / 4, kEntries / 4).has_value(), "move back");
        });
}
BENCHMARK(BM_MoveAcrossHalf)->UseManualTime()->Unit(benchmark::kMillisecond);

// Play-next style: make room and insert in one write transaction. At the front
// every entry shifts; at the end nothing does.
void insert_one(Profile& p, std::int64_t at) {
    auto tx = lock_waiters::begin_write(*p.pool);
    check(tx.has_value(), "begin write");
    const std::int64_t ids[] = {1};
    check(queue::edit::make_room(**tx, at, 1).has_value(), "make room");
    check(queue::edit::insert_items(**tx, at, ids, "manual", std::nullopt, 0, true).has_value(), "insert");
    check(tx->commit().has_value(), "commit");
}

void BM_InsertAtFront(benchmark::State& state) {
    timed_edits(
        state, [](Profile& p) { insert_one(p, 0); },
        [](Profile& p) { check(queue_remove::remove_range(*p.pool, 0, 1) == 1U, "remove"); });
}
BENCHMARK(BM_InsertAtFront)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InsertAtEnd(benchmark::State& state) {
    timed_edits(
        state, [](Profile& p) { insert_one(p, kEntries); },
        [](Profile& p) { check(queue_remove::remove_range(*p.pool, kEntries, kEntries + 1) == 1U, "remove"); });
}
BENCHMARK(BM_InsertAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

// Removing the first entry: every other entry shifts down.
void BM_RemoveFirst(benchmark::State& state) {
    timed_edits(
        state, [](Profile& p) { check(queue_remove::remove_range(*p.pool, 0, 1) == 1U, "remove"); },
        [](Profile& p) { insert_one(p, 0); });
}
BENCHMARK(BM_RemoveFirst)->UseManualTime()->Unit(benchmark::kMillisecond);

// A reshuffle by track and by album while shuffled already (the stored order
// is kept); left shuffled, since the next reshuffle starts from any order.
void BM_ShuffleTracks(benchmark::State& state) {
    std::uint64_t seed = 1;
    timed_edits(
        state,
        [&seed](Profile& p) {
            check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Tracks, ++seed).has_value(), "shuffle by track");
        },
        [](Profile&) {});
}
BENCHMARK(BM_ShuffleTracks)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShuffleAlbums(benchmark::State& state) {
    std::uint64_t seed = 1;
    timed_edits(
        state,
        [&seed](Profile& p) {
            check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Albums, ++seed).has_value(), "shuffle by album");
        },
        [](Profile&) {});
}
BENCHMARK(BM_ShuffleAlbums)->UseManualTime()->Unit(benchmark::kMillisecond);

// Turning shuffle off restores the stored order; turning it on again (not
// counted) stores it anew.
void BM_ShuffleOff(benchmark::State& state) {
    std::uint64_t seed = 1;
    timed_edits(
        state, [](Profile& p) { check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Off).has_value(), "off"); },
        [&seed](Profile& p) {
            check(queue::set_shuffle(*p.pool, queue::ShuffleMode::Tracks, ++seed).has_value(), "on again");
        });
}
BENCHMARK(BM_ShuffleOff)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
