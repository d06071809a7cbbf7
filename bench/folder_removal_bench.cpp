// Removing a library folder of 100,000 tracks (the program's own folder
// removal, foreign keys enforced, on a real database file), with 50,000 of the
// tracks in one playlist and with no playlist, on the shipped profile schema
// and on the schema as it stood before the indexes of the referencing columns.
// Every deleted track makes SQLite find its rows in each table that refers to
// tracks; without an index led by playlist_track.track_id that read the whole
// playlist once per track.
//
//   build/bench/folder_removal_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/db/migration.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "support/profile_database.hpp"

namespace {

using namespace larkspin;

constexpr std::int64_t kTracks = 100'000;
constexpr std::int64_t kPlaylistEntries = 50'000;
// The migration that added the indexes; the earlier schema is the set without it.
constexpr std::int64_t kIndexMigration = 20261230100000;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "folder_removal_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

migrations::MigrationSet set_before_indexes() {
    migrations::MigrationSet set = migrations::profile_migrations();
    std::erase_if(set, [](const migrations::Migration& m) { return m.version >= kIndexMigration; });
    return set;
}

// One folder of kTracks tracks; with `playlist`, its first kPlaylistEntries in one playlist.
std::int64_t fill(bench::ProfileDatabase& db, bool playlist) {
    const std::int64_t folder = db.library_folder("Main", "/music");
    auto conn = db.pool().acquire();
    check(conn.has_value(), "acquire");
    db::SqliteConnection& c = **conn;
    check(c.exec("BEGIN").has_value(), "begin");
    auto track = c.prepare(
        "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title, "
        "duration_ms, added_at) VALUES (?, 1, ?, ?, ?, 1000, 1, ?, 180000, 1)");
    check(track.has_value(), "prepare track");
    for (std::int64_t id = 1; id <= kTracks; ++id) {
        track->reset();
        const std::string n = std::to_string(id);
        check(track->bind_all(id, folder, "/music/" + n + ".flac", "h" + n, "Track " + n).has_value() &&
                  track->run().has_value(),
              "insert track");
    }
    if (playlist) {
        check(c.exec("INSERT INTO playlist (id, name, created_at, updated_at) VALUES (1, 'Half', 1, 1)").has_value(),
              "playlist");
        auto entry = c.prepare("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, ?, ?, 1)");
        check(entry.has_value(), "prepare entry");
        for (std::int64_t id = 1; id <= kPlaylistEntries; ++id) {
            entry->reset();
            check(entry->bind_all(id, id - 1).has_value() && entry->run().has_value(), "insert entry");
        }
    }
    check(c.exec("COMMIT").has_value(), "commit");
    return folder;
}

std::int64_t count(db::Pool& pool, const char* sql) {
    auto conn = pool.acquire();
    check(conn.has_value(), "acquire");
    auto stmt = (*conn)->prepare(sql);
    check(stmt.has_value(), sql);
    auto row = stmt->step();
    check(row.has_value() && *row, sql);
    return stmt->column_int64(0);
}

void BM_RemoveFolder(benchmark::State& state, bool indexed, bool playlist) {
    for (auto _ : state) {
        bench::ProfileDatabase db(indexed ? migrations::profile_migrations() : set_before_indexes());
        const std::int64_t folder = fill(db, playlist);
        watcher::FolderWatcher watcher(watcher::WatcherOptions{});
        const auto start = std::chrono::steady_clock::now();
        auto removed = library::remove_folder(folder, nullptr, watcher, db.pool());
        const auto took = std::chrono::steady_clock::now() - start;
        check(removed.has_value(), removed ? "" : removed.error().to_string());
        check(count(db.pool(), "SELECT COUNT(*) FROM track") == 0, "tracks left");
        check(count(db.pool(), "SELECT COUNT(*) FROM playlist_track") == 0, "entries left");
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    state.counters["tracks"] = static_cast<double>(kTracks);
    state.counters["playlist_entries"] = playlist ? static_cast<double>(kPlaylistEntries) : 0.0;
}

// One iteration each: the earlier schema with the playlist takes about 100 s.
BENCHMARK_CAPTURE(BM_RemoveFolder, indexed_with_playlist, true, true)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RemoveFolder, indexed_no_playlist, true, false)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RemoveFolder, before_indexes_with_playlist, false, true)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RemoveFolder, before_indexes_no_playlist, false, false)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
