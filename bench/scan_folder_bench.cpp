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
// A second benchmark times the rescan of that library with nothing changed, beside
// mpd's update of its already updated database: every file must be skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "support/beside_mpd.hpp"
#include "support/first_scan.hpp"
#include "support/mpd_server.hpp"
#include "support/scan_corpus.hpp"
#include "support/scan_log.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

bench::TimedRun time_our_scan() {
    bench::FirstScan scan(bench::scan_corpus());
    bench::reset_peak_rss();
    const double cpu_before = bench::process_cpu_seconds();
    const auto began = Clock::now();
    const auto summary = scan.run();
    bench::TimedRun out{bench::seconds_since(began), bench::process_cpu_seconds() - cpu_before,
                        bench::first_scan_fault(summary, bench::kScanCorpusFiles)};
    bench::note_own_memory(out);
    return out;
}

bench::TimedRun time_mpd_update(const fs::path& empty_db) {
    const bench::TempFolder dir;
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), bench::scan_corpus(), db_file);
    return server.timed_update(dir.path() / "mpc.out", bench::kScanCorpusFiles);
}

bench::TimedRun time_our_unchanged_rescan() {
    bench::FirstScan scan(bench::scan_corpus());
    if (auto fault = bench::first_scan_fault(scan.run(), bench::kScanCorpusFiles); !fault.empty())
        return bench::TimedRun{0, 0, "first scan: " + fault};
    bench::reset_peak_rss();
    const double cpu_before = bench::process_cpu_seconds();
    const auto began = Clock::now();
    const auto again = scan.run();
    bench::TimedRun out{bench::seconds_since(began), bench::process_cpu_seconds() - cpu_before, {}};
    if (!again) out.fault = "rescan failed: " + again.error().to_string();
    else if (again->skipped != bench::kScanCorpusFiles || again->added != 0 || again->updated != 0 ||
             again->errors != 0)
        out.fault = "rescan skipped " + std::to_string(again->skipped) + ", added " + std::to_string(again->added) +
                    ", updated " + std::to_string(again->updated) + ", errors " + std::to_string(again->errors);
    bench::note_own_memory(out);
    return out;
}

bench::TimedRun time_mpd_unchanged_update(const fs::path& empty_db) {
    const bench::TempFolder dir;
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), bench::scan_corpus(), db_file);
    if (!server.update_and_wait(dir.path() / "mpc.out")) return bench::TimedRun{0, 0, "first mpc update failed"};
    return server.timed_update(dir.path() / "mpc.out", bench::kScanCorpusFiles);
}

void BM_FirstScanBesideMpd(benchmark::State& state) {
    if (!bench::ready_scan_corpus(state)) return;
    try {
        const fs::path& empty_db = bench::empty_mpd_database();
        bench::run_beside_mpd(state, "first scan of " + std::to_string(bench::kScanCorpusFiles) + " files",
                              bench::kScanCorpusFiles, time_our_scan, [&] { return time_mpd_update(empty_db); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_FirstScanBesideMpd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_UnchangedRescanBesideMpd(benchmark::State& state) {
    if (!bench::ready_scan_corpus(state)) return;
    try {
        const fs::path& empty_db = bench::empty_mpd_database();
        bench::run_beside_mpd(state, "unchanged rescan of " + std::to_string(bench::kScanCorpusFiles) + " files",
                              bench::kScanCorpusFiles, time_our_unchanged_rescan,
                              [&] { return time_mpd_unchanged_update(empty_db); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_UnchangedRescanBesideMpd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
