// The account snapshot of 50,000 songs (one playlist holding them all), fetched
// from the companion stand-in and applied to a profile database, beside the
// sqlite3 program inserting the same rows (the track cache and the playlist's
// entries) in one transaction, in the same run. The snapshot should take at most
// three times as long as the sqlite3 program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/remote/remote_client.hpp"
#include "app/remote/snapshot.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/bound_companion.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;

// Times fetching and applying one large account snapshot against the sqlite3 program running a
// script of equivalent inserts. The rig prepares both sides once: it keeps a copy of the profile
// database from before any snapshot and writes the script beside it. The snapshot benchmark works
// on the live profile and clears the track cache before each iteration, while the sqlite3
// benchmark gets a fresh copy of the saved database each time. These preparations run with the
// timer stopped.
constexpr int kSongs = 50'000;
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "remote_sync_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

// The same songs the stand-in generates, as one transaction of plain inserts.
void write_cli_script(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::trunc);
    // Without the explicit transaction sqlite3 would commit after every statement, and the run
    // would mostly measure commits.
    out << "BEGIN;\nINSERT INTO remote_playlist (remote_id, name) VALUES ('bench', 'Bench');\n";
    for (int i = 0; i < kSongs; ++i) {
        const std::string n = std::to_string(i);
        out << "INSERT INTO remote_track (remote_id, title, artist, artist_id, album, album_id, duration_ms, track_no,"
               " disc_no, year, genre, suffix, bitrate, size, artwork_hash, library_id, cached_at, sort_artist,"
               " sort_album) VALUES ('song-"
            << n << "', 'Title " << n << "', 'Artist " << i % 500 << "', 'artist-" << i % 500 << "', 'Album "
            << i % 4000 << "', 'album-" << i % 4000 << "', " << 180000 + i << ", " << i % 12 + 1 << ", 1, "
            << 2000 + i % 20 << ", 'Genre', 'flac', 900, " << 30000000 + i << ", 'art-" << i % 4000
            << "', 'lib-1', 1, 'artist " << i % 500 << "', 'album " << i % 4000 << "');\n"
            << "INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES ('bench', "
            << n << ", 'song-" << n << "');\n";
    }
    out << "COMMIT;\n";
}

struct SnapshotRig {
    // Declared first because the references below are bound to its members during initialisation.
    bench::BoundCompanion bound{"remote_sync_bench", R"({"snapshot_songs":)" + std::to_string(kSongs) + "}"};
    bench::TempFolder& dir = bound.dir;
    std::shared_ptr<AppState>& state = bound.state;
    std::shared_ptr<credential_store::ValueSeal>& seal = bound.seal;
    std::int64_t& profile_id = bound.profile_id;
    std::filesystem::path pristine;  // the profile database before any snapshot
    std::filesystem::path script;

    SnapshotRig() {
        auto pool = state->profile_pool();
        auto conn = (*pool)->acquire();
        // In WAL mode recent commits may still sit in the separate -wal file. The checkpoint moves
        // them into the main file, the only one copied below; without it the copy could lack
        // schema or rows.
        check((*conn)->exec("PRAGMA wal_checkpoint(TRUNCATE)").has_value(), "checkpoint");
        pristine = dir.path() / "pristine.db";
        std::filesystem::copy_file(state->paths().profile_db_path(profile_id), pristine);
        script = dir.path() / "insert.sql";
        write_cli_script(script);
    }
    void clear_cache() {
        auto pool = state->profile_pool();
        check((*pool)->with_connection([](db::SqliteConnection& c) { return c.exec("DELETE FROM remote_track"); })
                  .has_value(),
              "clear the track cache");
    }
};

SnapshotRig& rig() {
    static SnapshotRig instance;
    return instance;
}

void BM_SnapshotFromStandIn(benchmark::State& st) {
    auto& r = rig();
    const remote::RemoteAccess access{r.state, r.seal};
    for (auto _ : st) {
        st.PauseTiming();
        r.clear_cache();
        st.ResumeTiming();
        // Loading the client lies inside the timed part, so its cost counts towards the snapshot.
        auto client = remote::RemoteClient::load(access, r.profile_id);
        check(client && *client, "client");
        auto cursor = remote::sync::apply_snapshot(access, r.profile_id, **client);
        check(cursor.has_value(), cursor ? "" : cursor.error().to_string());
    }
    st.counters["songs"] = kSongs;
}
BENCHMARK(BM_SnapshotFromStandIn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sqlite3CliSameRows(benchmark::State& st) {
    auto& r = rig();
    const auto db = r.dir.path() / "cli.db";
    for (auto _ : st) {
        st.PauseTiming();
        // copy_file throws if the target exists, so the last iteration's database has to go first.
        // On the first iteration there is none, and remove then just returns false.
        std::filesystem::remove(db);
        std::filesystem::copy_file(r.pristine, db);
        st.ResumeTiming();
        check(bench::run_program({"sqlite3", db.string(), ".read " + r.script.string()}, r.dir.path() / "cli.log") == 0,
              "sqlite3 failed");
    }
    st.counters["songs"] = kSongs;
}
BENCHMARK(BM_Sqlite3CliSameRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
