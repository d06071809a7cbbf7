// A full first scan of a 10,000-file library folder (five formats, tagged by
// mutagen, a cover on every fifth file) into a fresh profile database, beside the
// system mpd's database update of the same folder into a fresh database. Each
// iteration runs both, on a page cache warmed beforehand; the iteration time is
// our scan's. The counters hold both mean times, their ratio (ours / mpd; also
// the median of the per-iteration ratios) and the CPU time each used: mpd reads
// on one thread of idle scheduling priority, so on a busy machine its wall time
// grows with the load, while our scan reads on one worker per core.
// Every iteration must add all 10,000 files on both sides, or the benchmark
// fails. The scan's "scan complete" line (phase times) goes to stderr.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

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

// CPU seconds (user and system, every thread) this process has used so far.
double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and CPU seconds of one first scan, or why it does not count.
struct Timed {
    double seconds = 0;
    double cpu_seconds = 0;
    std::string fault;
};

Timed time_our_scan() {
    bench::FirstScan scan(bench::scan_corpus());
    const double cpu_before = process_cpu_seconds();
    const auto began = Clock::now();
    const auto summary = scan.run();
    return Timed{seconds_since(began), process_cpu_seconds() - cpu_before,
                 bench::first_scan_fault(summary, bench::kScanCorpusFiles)};
}

Timed time_mpd_update(const fs::path& empty_db) {
    const bench::TempFolder dir;
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), bench::scan_corpus(), db_file);
    const double cpu_before = server.cpu_seconds();
    const auto began = Clock::now();
    const bool updated = server.update_and_wait(dir.path() / "mpc.out");
    Timed out{seconds_since(began), server.cpu_seconds() - cpu_before, {}};
    const auto songs = server.songs();
    if (!updated) out.fault = "mpc update failed";
    else if (songs != bench::kScanCorpusFiles)
        out.fault = "mpd's database holds " + std::to_string(songs.value_or(-1)) + " songs";
    return out;
}

void BM_FirstScanBesideMpd(benchmark::State& state) {
    if (bench::scan_corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    bench::show_scan_log();
    bench::warm_scan_corpus();
    double ours = 0;
    double mpd = 0;
    double ours_cpu = 0;
    double mpd_cpu = 0;
    std::vector<double> ratios;
    try {
        const fs::path& empty_db = bench::empty_mpd_database();
        for (auto _ : state) {
            const Timed our_scan = time_our_scan();
            if (!our_scan.fault.empty()) {
                state.SkipWithError(our_scan.fault.c_str());
                return;
            }
            const Timed mpd_update = time_mpd_update(empty_db);
            if (!mpd_update.fault.empty()) {
                state.SkipWithError(mpd_update.fault.c_str());
                return;
            }
            state.SetIterationTime(our_scan.seconds);
            ours += our_scan.seconds;
            mpd += mpd_update.seconds;
            ours_cpu += our_scan.cpu_seconds;
            mpd_cpu += mpd_update.cpu_seconds;
            ratios.push_back(our_scan.seconds / mpd_update.seconds);
            std::fprintf(stderr,
                         "first scan of %d files: ours %.3f s (%.1f CPU s), mpd %.3f s (%.1f CPU s), ratio %.3f\n",
                         bench::kScanCorpusFiles, our_scan.seconds, our_scan.cpu_seconds, mpd_update.seconds,
                         mpd_update.cpu_seconds, our_scan.seconds / mpd_update.seconds);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["mpd_s"] = mpd / n;
    state.counters["ratio"] = ours / mpd;
    // One slow mpd run (its reader has idle priority) moves the mean; the median
    // of the per-iteration ratios does not.
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ours_cpu_s"] = ours_cpu / n;
    state.counters["mpd_cpu_s"] = mpd_cpu / n;
    state.counters["ours_files_per_s"] = bench::kScanCorpusFiles * n / ours;
    state.counters["mpd_files_per_s"] = bench::kScanCorpusFiles * n / mpd;
}

BENCHMARK(BM_FirstScanBesideMpd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
