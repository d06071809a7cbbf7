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

        auto began = Clock::now();
        const auto first = scan();
        state.counters["first_s"] = seconds_since(began);
        if (!first || first->added != n) {
            state.SkipWithError(first ? "the first scan did not add every file" : first.error().to_string().c_str());
            return;
        }

        began = Clock::now();
        const auto rescan = scan();
        state.counters["rescan_s"] = seconds_since(began);
        if (!rescan || rescan->skipped != n) {
            state.SkipWithError("the unchanged rescan did not skip every file");
            return;
        }

        {
            const FilesAside aside(music);
            began = Clock::now();
            const auto gone = scan();
            state.counters["gone_s"] = seconds_since(began);
            if (!gone || gone->removed != n) {
                state.SkipWithError("the rescan of the emptied folder did not mark every row");
                return;
            }
        }

        began = Clock::now();
        const auto back = scan();
        state.counters["back_s"] = seconds_since(began);
        if (!back || count_of(db.pool(), "SELECT count(*) FROM track WHERE is_available = 1") != files) {
            state.SkipWithError("the rescan of the files come back left rows unavailable");
            return;
        }

        watcher::FolderWatcher watcher(watcher::WatcherOptions{});
        began = Clock::now();
        const auto removed = library::remove_folder(folder, nullptr, watcher, db.pool());
        const double removal = seconds_since(began);
        state.counters["removal_s"] = removal;
        if (!removed || count_of(db.pool(), "SELECT count(*) FROM track") != 0) {
            state.SkipWithError("the removal left tracks");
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
    ->ArgsProduct({{0, 1, 2}, {5000, 20000}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
