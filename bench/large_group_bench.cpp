// What one large group costs against the same files spread out: N files tagged
// as one album (one artist, one genre) against the same N files in 500 albums of
// 50 artists and 20 genres, both in folders of 400; and those many albums in one
// folder against folders of 400. For each shape and N, one run of every phase a
// library folder goes through, each timed on its own in this process (the
// program's folder scan on a fresh profile, without an application):
//   first_s    the first scan of the N files;
//   rescan_s   a rescan with nothing changed;
//   gone_s     a rescan after every file is gone (the folder left empty): N rows
//              marked unavailable;
//   back_s     a rescan once the files are back: N rows available again;
//   removal_s  the folder's removal from its library, with its N tracks.
// The corpus (bench/tools/large_group_corpus.py) is made once per N in the build
// folder; the gone phase moves the folder's files aside and back.
//
//   build/bench/large_group_bench --benchmark_counters_tabular=true
//   build/bench/large_group_bench --benchmark_filter=files:5000/   (the small N only)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/library/libraries/remove.hpp"
#include "app/scan/folder.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/artwork/thumbnail_workers.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "support/profile_database.hpp"
#include "support/scan_corpus.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

constexpr const char* kShapes[] = {"one_album", "many_albums", "one_folder"};

// The folder of `files` files of shape `shape` (an index into kShapes); empty when
// the script failed.
fs::path corpus(long shape, long files) {
    const fs::path dir = fs::path(LARKSPIN_BENCH_DATA) / ("large-group-" + std::to_string(files));
    const std::string command = "/usr/bin/python3 '" + std::string(LARKSPIN_BENCH_TOOLS) +
                                "/large_group_corpus.py' '" + dir.string() + "' " + std::to_string(files);
    if (std::system(command.c_str()) != 0) return {};
    return dir / kShapes[shape] / "music";
}

double seconds_since(Clock::time_point began) {
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// Each phase's time as it ends, on standard error too: a run of the large shapes
// that fails later (or is stopped) keeps what it measured.
void note(benchmark::State& state, const std::string& run, const char* phase, double seconds) {
    state.counters[phase] = seconds;
    std::fprintf(stderr, "large_group_bench %s %s %.3f\n", run.c_str(), phase, seconds);
}

template <class Result>
std::string error_of(const Result& result) {
    return result ? std::string() : ": " + result.error().to_string();
}

std::int64_t count_of(db::Pool& pool, const char* sql) {
    auto conn = pool.acquire();
    if (!conn) return -1;
    auto stmt = (*conn)->prepare(sql);
    if (!stmt) return -1;
    auto row = stmt->step();
    return row && *row ? stmt->column_int64(0) : -1;
}

// The files of `music` moved aside for as long as it lives, the folder left
// empty; a run that stopped half-way (a crash) is mended first.
class FilesAside {
public:
    explicit FilesAside(const fs::path& music) : music_(music), aside_(music.string() + ".aside") {
        fs::rename(music_, aside_);
        fs::create_directory(music_);
    }
    ~FilesAside() {
        std::error_code ec;
        fs::remove(music_, ec);
        fs::rename(aside_, music_, ec);
    }
    FilesAside(const FilesAside&) = delete;
    FilesAside& operator=(const FilesAside&) = delete;

    static void mend(const fs::path& music) {
        const fs::path aside = music.string() + ".aside";
        if (!fs::exists(aside)) return;
        std::error_code ec;
        fs::remove(music, ec);
        fs::rename(aside, music);
    }

private:
    fs::path music_;
    fs::path aside_;
};

void BM_LargeGroup(benchmark::State& state) {
    const long shape = state.range(0);
    const long files = state.range(1);
    const fs::path music = corpus(shape, files);
    if (music.empty()) {
        state.SkipWithError("the corpus was not made");
        return;
    }
    FilesAside::mend(music);
    bench::warm_scan_corpus(music);
    const auto n = static_cast<std::uint32_t>(files);
    for (auto _ : state) {
        bench::ProfileDatabase db;
        const bench::TempFolder artwork;
        const thumbnails::ThumbnailWorkers thumbnails;
        const std::int64_t folder = db.library_folder("Music", music);
        const auto scan = [&] {
            return scan::folder::scan_one_folder(db.pool(), artwork.path() / "artwork", folder, nullptr, false);
        };

        const std::string run = std::string(kShapes[shape]) + "/" + std::to_string(files);
        auto began = Clock::now();
        const auto first = scan();
        note(state, run, "first_s", seconds_since(began));
        if (!first || first->added != n) {
            state.SkipWithError(("the first scan did not add every file" + error_of(first)).c_str());
            return;
        }

        began = Clock::now();
        const auto rescan = scan();
        note(state, run, "rescan_s", seconds_since(began));
        if (!rescan || rescan->skipped != n) {
            state.SkipWithError(("the unchanged rescan did not skip every file" + error_of(rescan)).c_str());
            return;
        }

        {
            const FilesAside aside(music);
            began = Clock::now();
            const auto gone = scan();
            note(state, run, "gone_s", seconds_since(began));
            if (!gone || gone->removed != n) {
                state.SkipWithError(("the rescan of the emptied folder did not mark every row" + error_of(gone)).c_str());
                return;
            }
        }

        began = Clock::now();
        const auto back = scan();
        note(state, run, "back_s", seconds_since(began));
        if (!back || count_of(db.pool(), "SELECT count(*) FROM track WHERE is_available = 1") != files) {
            state.SkipWithError(("the rescan of the files come back left rows unavailable" + error_of(back)).c_str());
            return;
        }

        watcher::FolderWatcher watcher(watcher::WatcherOptions{});
        began = Clock::now();
        const auto removed = library::remove_folder(folder, nullptr, watcher, db.pool());
        const double removal = seconds_since(began);
        note(state, run, "removal_s", removal);
        if (!removed || count_of(db.pool(), "SELECT count(*) FROM track") != 0) {
            state.SkipWithError(("the removal left tracks" + error_of(removed)).c_str());
            return;
        }
        state.SetIterationTime(removal);
    }
    state.SetLabel(kShapes[shape]);
}

// One run each: before the sums were kept per row, the 20,000 files of one
// album took minutes to mark unavailable.
BENCHMARK(BM_LargeGroup)
    ->ArgNames({"shape", "files"})
    ->ArgsProduct({{0, 1, 2}, {3000, 5000, 20000}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
