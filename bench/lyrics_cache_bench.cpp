// The lyrics pipeline's two hot reads, each beside its floor in the same run:
// fetch_lyrics answered from the cache for 10,000 tracks against a bare prepared
// SELECT of the same rows (target: at most 2x), and the sidecar search in a
// folder of 5,000 files against one listing of that folder (at most 3x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/base/paths.hpp"
#include "app/lyrics/fetch.hpp"
#include "app/lyrics/services.hpp"
#include "app/lyrics/sidecar.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;
namespace fs = std::filesystem;

// Sets both how many rows the fixture inserts (ids 1 to kTracks) and which ids the two read loops
// ask for, so each lookup has a row to hit.
constexpr int kTracks = 10'000;
constexpr int kFolderFiles = 5'000;

// Ends the process with status 1 on the first failure, so no timings are reported for a fixture
// that was only partly built. Callers rely on this when they dereference a result right after
// checking it.
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "lyrics_cache_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

// A profile whose 10,000 tracks all have cached lyrics.
struct CachedLibrary {
    // Declared first so that it is destroyed last, after the state whose data lives beneath it.
    bench::TempFolder folder;
    std::shared_ptr<AppState> state;
    std::shared_ptr<lyrics::LyricsServices> services = lyrics::LyricsServices::with_defaults();
    plugins::EnricherCalls calls{std::make_shared<plugins::NoPluginsHost>()};

    CachedLibrary() {
        auto built = AppState::build(AppPaths::create(folder.path() / "data"));
        check(built.has_value(), "app state");
        state = *built;
        check(state::ensure_active_profile(*state).has_value(), "profile");
        auto pool = state->profile_pool();
        check(pool.has_value(), "profile pool");
        // All inserts share one connection and one transaction; committing each of the 20,000 rows
        // separately would make the setup far slower.
        auto filled = (*pool)->with_connection([](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            if (auto b = conn.exec("BEGIN"); !b) return b;
            // Every track row below names library_id 1, so this row goes in first.
            if (auto l = conn.exec("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
                !l)
                return l;
            auto track = conn.prepare(
                "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms,"
                " added_at, is_available) VALUES (?, 1, ?, ?, 1, 1, ?, 200000, 1, 1)");
            auto row = conn.prepare(
                "INSERT INTO app.lyrics (file_hash, content, format, source, fetched_at) VALUES (?, ?, 'lrc', 'api', "
                "1)");
            // If both statements failed to prepare, the error of the track statement is the one
            // returned.
            if (!track || !row) return tl::unexpected(track ? row.error() : track.error());
            for (int i = 1; i <= kTracks; ++i) {
                // The hash is the only link between the two tables: track 7 and its lyrics row
                // both carry "hash-7".
                const std::string hash = "hash-" + std::to_string(i);
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so both are reset before each round.
                track->reset();
                row->reset();
                if (auto t = track->bind_all(std::int64_t{i}, "/music/" + std::to_string(i) + ".flac", hash,
                                             "Title " + std::to_string(i));
                    !t || !track->run())
                    return tl::unexpected(DatabaseError{});
                if (auto r = row->bind_all(hash, "[00:01.00]line one\n[00:02.00]line two\n[00:03.00]line three");
                    !r || !row->run())
                    return tl::unexpected(DatabaseError{});
            }
            return conn.exec("COMMIT");
        });
        check(filled.has_value(), "fill");
    }
};

// Built on the first call and then shared by both cache benchmarks, which call it before their
// timing loops so that the fill is not measured.
CachedLibrary& library() {
    static CachedLibrary lib;
    return lib;
}

void BM_FetchLyricsFromCache(benchmark::State& st) {
    auto& lib = library();
    auto pool = lib.state->profile_pool();
    const lyrics::LyricsLookup lookup{*lib.services, lib.calls};
    for (auto _ : st) {
        for (int id = 1; id <= kTracks; ++id) {
            auto found = lyrics::lyrics_fetch::fetch_track_lyrics(lookup, **pool, id, false);
            benchmark::DoNotOptimize(found);
        }
    }
    // One iteration covers all the tracks, so the time shown is for 10,000 reads: 20 ms would mean
    // 2 µs a track, or 500,000 items per second.
    st.SetItemsProcessed(st.iterations() * kTracks);
}
BENCHMARK(BM_FetchLyricsFromCache)->Unit(benchmark::kMillisecond);

void BM_BarePreparedSelect(benchmark::State& st) {
    auto& lib = library();
    auto pool = lib.state->profile_pool();
    for (auto _ : st) {
        for (int id = 1; id <= kTracks; ++id) {
            // Acquired anew for each track, so the floor includes the pool's cost as well as the
            // query's. The statement is declared after the connection and so is released before
            // it.
            auto conn = (*pool)->acquire();
            auto stmt = (*conn)->bound(
                "SELECT l.content, l.format, l.source, l.provider, l.retry_after FROM track t "
                "JOIN app.lyrics l ON l.file_hash = t.file_hash WHERE t.id = ? LIMIT 1",
                std::int64_t{id});
            auto row = (*stmt)->step();
            // Column values belong to the current row, so this has to follow the step.
            auto content = (*stmt)->column_text(0);
            benchmark::DoNotOptimize(row);
            benchmark::DoNotOptimize(content);
        }
    }
    st.SetItemsProcessed(st.iterations() * kTracks);
}
BENCHMARK(BM_BarePreparedSelect)->Unit(benchmark::kMillisecond);

// A folder of 5,000 audio files, one of which has an LRC sidecar.
struct BigFolder {
    bench::TempFolder folder;
    BigFolder() {
        for (int i = 0; i < kFolderFiles; ++i)
            std::ofstream(folder.path() / ("track " + std::to_string(i) + ".flac")) << "x";
        // Shares its stem with one of the audio files, numbered 0 to 4999, and brings the files
        // written here to 5,001.
        std::ofstream(folder.path() / "track 2500.lrc") << "[00:01.00]one\n[00:02.00]two\n";
    }
};

BigFolder& big_folder() {
    static BigFolder folder;
    return folder;
}

void BM_SidecarFind(benchmark::State& st) {
    const fs::path audio = big_folder().folder.path() / "track 2500.flac";
    for (auto _ : st) {
        auto found = lyrics::sidecar::find(audio);
        // A failed search stops the run, so the time of a miss can't pass for the time of a hit.
        check(found.has_value(), "sidecar not found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SidecarFind)->Unit(benchmark::kMicrosecond);

void BM_OneReaddir(benchmark::State& st) {
    const fs::path dir = big_folder().folder.path();
    for (auto _ : st) {
        std::size_t names = 0;
        // Adding up the name lengths makes the loop use every entry; the files written by the
        // fixture come to 73,904 characters.
        for (const auto& entry : fs::directory_iterator(dir)) names += entry.path().filename().native().size();
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_OneReaddir)->Unit(benchmark::kMicrosecond);

}  // namespace
