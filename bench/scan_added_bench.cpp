// Adding to a library: the first half of the 10,000-file library folder (its
// album folders in name order) is scanned, then the second half is put beside it
// and the folder scanned again; the second scan is timed. The system's mpd does
// the same on a copy of its own (an update of the first half, then a timed
// update after the second half arrived), in the same iteration, on a page cache
// warmed beforehand. Both trees are hard links to the corpus, so putting a half
// in place costs no copying. The counters hold both mean times and their ratio
// (ours / mpd; also the median of the per-iteration ratios). Every iteration must
// add exactly the second half on both sides, or the benchmark fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/scanner/extract/indexable.hpp"
#include "support/first_scan.hpp"
#include "support/mpd_server.hpp"
#include "support/scan_corpus.hpp"
#include "support/scan_log.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point began) {
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// The corpus's album folders in name order, cut in two.
struct Halves {
    std::vector<fs::path> first;
    std::vector<fs::path> second;
};

Halves corpus_halves() {
    std::vector<fs::path> albums;
    for (const auto& entry : fs::directory_iterator(bench::scan_corpus())) albums.push_back(entry.path());
    std::sort(albums.begin(), albums.end());
    const auto middle = albums.begin() + static_cast<std::ptrdiff_t>(albums.size() / 2);
    return Halves{{albums.begin(), middle}, {middle, albums.end()}};
}

// Puts the album folders into `music` as hard links of their files (copies where
// the file system refuses links); answers how many files that made.
long put_albums(std::span<const fs::path> albums, const fs::path& music) {
    long files = 0;
    for (const fs::path& album : albums) {
        for (const auto& entry : fs::recursive_directory_iterator(album)) {
            const fs::path target = music / fs::relative(entry.path(), album.parent_path());
            if (entry.is_directory()) {
                fs::create_directories(target);
                continue;
            }
            fs::create_directories(target.parent_path());
            std::error_code ec;
            fs::create_hard_link(entry.path(), target, ec);
            if (ec) fs::copy_file(entry.path(), target);
            ++files;
        }
    }
    return files;
}

struct Timed {
    double seconds = 0;
    std::string fault;
};

// Counts the files the scan indexes as tracks.
long audio_files(std::span<const fs::path> albums) {
    long n = 0;
    for (const fs::path& album : albums)
        for (const auto& entry : fs::recursive_directory_iterator(album))
            if (entry.is_regular_file() && larkspin::scanner::extract::is_indexable(entry.path())) ++n;
    return n;
}

Timed time_our_addition(const Halves& halves, long first_audio, long second_audio) {
    const bench::TempFolder tree;
    const fs::path music = tree.path() / "music";
    fs::create_directories(music);
    put_albums(halves.first, music);
    bench::FirstScan scan(music);
    const auto before = scan.run();
    if (const auto fault = bench::first_scan_fault(before, static_cast<std::uint32_t>(first_audio)); !fault.empty())
        return Timed{0, "first half: " + fault};
    put_albums(halves.second, music);
    const auto began = Clock::now();
    const auto added = scan.run();
    Timed out{seconds_since(began), {}};
    if (!added) out.fault = "scan failed: " + added.error().to_string();
    else if (added->added != second_audio || added->skipped != first_audio || added->errors != 0 || added->moved != 0)
        out.fault = "second scan added " + std::to_string(added->added) + ", skipped " +
                    std::to_string(added->skipped) + ", moved " + std::to_string(added->moved) + ", errors " +
                    std::to_string(added->errors);
    return out;
}

Timed time_mpd_addition(const Halves& halves, const fs::path& empty_db, long all_audio) {
    const bench::TempFolder dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    put_albums(halves.first, music);
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), music, db_file);
    if (!server.update_and_wait(dir.path() / "mpc.out")) return Timed{0, "mpc update of the first half failed"};
    put_albums(halves.second, music);
    const auto began = Clock::now();
    const bool updated = server.update_and_wait(dir.path() / "mpc.out");
    Timed out{seconds_since(began), {}};
    const auto songs = server.songs();
    if (!updated) out.fault = "mpc update failed";
    else if (songs != all_audio) out.fault = "mpd's database holds " + std::to_string(songs.value_or(-1)) + " songs";
    return out;
}

void BM_SecondHalfAddedBesideMpd(benchmark::State& state) {
    if (bench::scan_corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    bench::show_scan_log();
    bench::warm_scan_corpus();
    double ours = 0;
    double mpd = 0;
    std::vector<double> ratios;
    try {
        const Halves halves = corpus_halves();
        const long first_audio = audio_files(halves.first);
        const long second_audio = audio_files(halves.second);
        const fs::path& empty_db = bench::empty_mpd_database();
        for (auto _ : state) {
            const Timed our_scan = time_our_addition(halves, first_audio, second_audio);
            if (!our_scan.fault.empty()) {
                state.SkipWithError(our_scan.fault.c_str());
                return;
            }
            const Timed mpd_update = time_mpd_addition(halves, empty_db, first_audio + second_audio);
            if (!mpd_update.fault.empty()) {
                state.SkipWithError(mpd_update.fault.c_str());
                return;
            }
            state.SetIterationTime(our_scan.seconds);
            ours += our_scan.seconds;
            mpd += mpd_update.seconds;
            ratios.push_back(our_scan.seconds / mpd_update.seconds);
            std::fprintf(stderr, "%ld files added beside %ld: ours %.3f s, mpd %.3f s, ratio %.3f\n", second_audio,
                         first_audio, our_scan.seconds, mpd_update.seconds, our_scan.seconds / mpd_update.seconds);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["mpd_s"] = mpd / n;
    state.counters["ratio"] = ours / mpd;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
}

BENCHMARK(BM_SecondHalfAddedBesideMpd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
