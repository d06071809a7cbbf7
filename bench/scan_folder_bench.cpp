// A full first scan of a 10,000-file library folder into a fresh profile
// database, beside the system mpd's database update of the same folder into a
// fresh database, on each of the two libraries of support/scan_corpus.hpp (the
// argument: 0 the tagged library, 1 the wide one). Each iteration runs both, on a
// page cache warmed beforehand; the iteration time is our scan's. The counters
// hold both mean times, their ratio (ours / mpd; also the median of the
// per-iteration ratios), the CPU time and peak resident size of each, and the
// writer's share of our scan (`db_ms_total / total_ms` of its "scan complete"
// line): mpd reads on one thread of idle scheduling priority, so on a busy
// machine its wall time grows with the load, while our scan reads on one worker
// per core, six at most. Every iteration must add all 10,000 files on both
// sides, or the benchmark fails. The scan's "scan complete" line (phase times)
// goes to stderr.
// The first scan is timed in this process (the scan run on a fresh profile
// without an application) and through the program as a user runs it (the
// program started afresh, the folder added by its commands, `larkspin call
// scan_folder` timed from launch to exit).
// A third benchmark times the rescan of that library with nothing changed, beside
// mpd's update of its already updated database: every file must be skipped.
// With LARKSPIN_BENCH_SCALING set, a fourth runs the first scan of the wide
// library, and of the plain one (the argument: 1 the wide library, 2 the plain
// one), through the program at 10,000 and at 50,000 files (made once, which
// takes a minute or two) on both sides, reports how each side's time and peak
// resident size grow, and fails when our peak is past its limits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "support/beside_mpd.hpp"
#include "support/first_scan.hpp"
#include "support/mpd_server.hpp"
#include "support/program_scan.hpp"
#include "support/scan_corpus.hpp"
#include "support/scan_log.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

bench::CorpusSpec corpus_of(const benchmark::State& state) {
    return bench::CorpusSpec{bench::corpus_profile(state.range(0)), bench::kScanCorpusFiles};
}

bench::TimedRun time_our_scan(const fs::path& music, int files) {
    bench::FirstScan scan(music);
    bench::reset_peak_rss();
    const double cpu_before = bench::process_cpu_seconds();
    const auto began = Clock::now();
    const auto summary = scan.run();
    bench::TimedRun out{bench::seconds_since(began), bench::process_cpu_seconds() - cpu_before,
                        bench::first_scan_fault(summary, static_cast<std::uint32_t>(files))};
    bench::note_own_memory(out);
    out.writer_share = bench::last_writer_share();
    return out;
}

bench::TimedRun time_program_scan(const fs::path& music, int files) {
    const bench::ProgramScan program(LARKSPIN_PROGRAM, music);
    return program.timed_scan(files);
}

bench::TimedRun time_mpd_update(const fs::path& music, int files, const fs::path& empty_db) {
    const bench::TempFolder dir;
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), music, db_file);
    return server.timed_update(dir.path() / "mpc.out", files);
}

bench::TimedRun time_our_unchanged_rescan(const fs::path& music, int files) {
    bench::FirstScan scan(music);
    if (auto fault = bench::first_scan_fault(scan.run(), static_cast<std::uint32_t>(files)); !fault.empty())
        return bench::TimedRun{0, 0, "first scan: " + fault};
    bench::reset_peak_rss();
    const double cpu_before = bench::process_cpu_seconds();
    const auto began = Clock::now();
    const auto again = scan.run();
    bench::TimedRun out{bench::seconds_since(began), bench::process_cpu_seconds() - cpu_before, {}};
    if (!again) out.fault = "rescan failed: " + again.error().to_string();
    else if (again->skipped != static_cast<std::uint32_t>(files) || again->added != 0 || again->updated != 0 ||
             again->errors != 0)
        out.fault = "rescan skipped " + std::to_string(again->skipped) + ", added " + std::to_string(again->added) +
                    ", updated " + std::to_string(again->updated) + ", errors " + std::to_string(again->errors);
    bench::note_own_memory(out);
    out.writer_share = bench::last_writer_share();
    return out;
}

bench::TimedRun time_mpd_unchanged_update(const fs::path& music, int files, const fs::path& empty_db) {
    const bench::TempFolder dir;
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), music, db_file);
    if (!server.update_and_wait(dir.path() / "mpc.out")) return bench::TimedRun{0, 0, "first mpc update failed"};
    return server.timed_update(dir.path() / "mpc.out", files);
}

// Runs `ours` beside mpd's first update of the same corpus.
template <class Ours>
void first_scan_beside_mpd(benchmark::State& state, const std::string& how, Ours&& ours) {
    const bench::CorpusSpec spec = corpus_of(state);
    const fs::path& music = bench::scan_corpus(spec);
    if (!bench::ready_scan_corpus(state, music)) return;
    try {
        const fs::path& empty_db = bench::empty_mpd_database();
        bench::run_beside_mpd(
            state, how + " of the " + bench::corpus_label(spec), spec.files, [&] { return ours(music, spec.files); },
            [&] { return time_mpd_update(music, spec.files, empty_db); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_FirstScanBesideMpd(benchmark::State& state) {
    first_scan_beside_mpd(state, "first scan", time_our_scan);
}

void BM_FirstScanThroughProgramBesideMpd(benchmark::State& state) {
    first_scan_beside_mpd(state, "first scan through the program", time_program_scan);
}

void BM_UnchangedRescanBesideMpd(benchmark::State& state) {
    const bench::CorpusSpec spec = corpus_of(state);
    const fs::path& music = bench::scan_corpus(spec);
    if (!bench::ready_scan_corpus(state, music)) return;
    try {
        const fs::path& empty_db = bench::empty_mpd_database();
        bench::run_beside_mpd(
            state, "unchanged rescan of the " + bench::corpus_label(spec), spec.files,
            [&] { return time_our_unchanged_rescan(music, spec.files); },
            [&] { return time_mpd_unchanged_update(music, spec.files, empty_db); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_FirstScanBesideMpd)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FirstScanThroughProgramBesideMpd)
    ->ArgName("wide")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_UnchangedRescanBesideMpd)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The median of `runs`; 0 for none.
double median(std::vector<double> runs) {
    if (runs.empty()) return 0;
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// The largest of `runs`; 0 for none.
double largest(const std::vector<double>& runs) {
    return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
}

// What a first scan's peak may be: at 10,000 files at most 1.4 times mpd's for
// the same files, and at 50,000 at most 1.3 times our own at 10,000, so a large
// library's first scan needs about what a small one's does.
constexpr double kPeakBesideMpdLimit = 1.4;
constexpr double kPeakGrowthLimit = 1.3;

// Per iteration: our first scan through the program and mpd's first update of
// the argument's library at 10,000 files, then at 50,000. The counters hold the
// median times and each side's growth (the 50,000-file time over the 10,000-file one;
// linear is 5), each side's peak resident size (the whole process's, at the
// scan's end), our 10,000-file peak over mpd's and our 50,000-file peak over our
// 10,000-file one; a peak past its limit fails the benchmark.
void BM_FirstScanScaling(benchmark::State& state) {
    const bench::CorpusProfile profile = bench::corpus_profile(state.range(0));
    const bench::CorpusSpec small{profile, bench::kScanCorpusFiles};
    const bench::CorpusSpec large{profile, bench::kScalingCorpusFiles};
    const fs::path& small_music = bench::scan_corpus(small);
    const fs::path& large_music = bench::scan_corpus(large);
    if (!bench::ready_scan_corpus(state, small_music) || !bench::ready_scan_corpus(state, large_music)) return;
    std::vector<double> ours_small, ours_large, mpd_small, mpd_large;
    std::vector<double> ours_small_peak, ours_large_peak, mpd_small_peak, mpd_large_peak;
    try {
        const fs::path& empty_db = bench::empty_mpd_database();
        for (auto _ : state) {
            const bench::TimedRun runs[] = {time_program_scan(small_music, small.files),
                                            time_program_scan(large_music, large.files),
                                            time_mpd_update(small_music, small.files, empty_db),
                                            time_mpd_update(large_music, large.files, empty_db)};
            for (const auto& run : runs)
                if (!run.fault.empty()) {
                    state.SkipWithError(run.fault.c_str());
                    return;
                }
            state.SetIterationTime(runs[1].seconds);
            ours_small.push_back(runs[0].seconds);
            ours_large.push_back(runs[1].seconds);
            mpd_small.push_back(runs[2].seconds);
            mpd_large.push_back(runs[3].seconds);
            ours_small_peak.push_back(runs[0].peak_rss_mib);
            ours_large_peak.push_back(runs[1].peak_rss_mib);
            mpd_small_peak.push_back(runs[2].peak_rss_mib);
            mpd_large_peak.push_back(runs[3].peak_rss_mib);
            std::fprintf(stderr,
                         "first scan through the program, %s library of 10,000 / 50,000 files: ours %.3f / %.3f s "
                         "(x%.2f, peak %.0f / %.0f MiB, writer %.0f%%), mpd %.3f / %.3f s (x%.2f, peak %.0f / %.0f "
                         "MiB)\n",
                         bench::corpus_profile_name(profile).c_str(), runs[0].seconds, runs[1].seconds,
                         runs[1].seconds / runs[0].seconds, runs[0].peak_rss_mib, runs[1].peak_rss_mib,
                         runs[1].writer_share * 100, runs[2].seconds, runs[3].seconds,
                         runs[3].seconds / runs[2].seconds, runs[2].peak_rss_mib, runs[3].peak_rss_mib);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["ours_10k_s"] = median(ours_small);
    state.counters["ours_50k_s"] = median(ours_large);
    state.counters["ours_growth"] = median(ours_large) / median(ours_small);
    state.counters["mpd_10k_s"] = median(mpd_small);
    state.counters["mpd_50k_s"] = median(mpd_large);
    state.counters["mpd_growth"] = median(mpd_large) / median(mpd_small);
    const double ours_small_mib = largest(ours_small_peak), ours_large_mib = largest(ours_large_peak);
    const double mpd_small_mib = largest(mpd_small_peak), mpd_large_mib = largest(mpd_large_peak);
    state.counters["ours_10k_peak_mib"] = ours_small_mib;
    state.counters["ours_50k_peak_mib"] = ours_large_mib;
    state.counters["mpd_10k_peak_mib"] = mpd_small_mib;
    state.counters["mpd_50k_peak_mib"] = mpd_large_mib;
    const double beside_mpd = ours_small_mib / mpd_small_mib;
    const double growth = ours_large_mib / ours_small_mib;
    state.counters["peak_10k_vs_mpd"] = beside_mpd;
    state.counters["peak_growth"] = growth;
    state.counters["mpd_peak_growth"] = mpd_large_mib / mpd_small_mib;
    if (beside_mpd > kPeakBesideMpdLimit || growth > kPeakGrowthLimit) {
        const std::string fault = "first scan peak of the " + bench::corpus_profile_name(profile) +
                                  " library: " + std::to_string(ours_small_mib) + " MiB at 10,000 files (" +
                                  std::to_string(beside_mpd) + "x mpd's, limit " + std::to_string(kPeakBesideMpdLimit) +
                                  "), " + std::to_string(ours_large_mib) + " MiB at 50,000 (" +
                                  std::to_string(growth) + "x, limit " + std::to_string(kPeakGrowthLimit) + ")";
        state.SkipWithError(fault.c_str());
    }
}

// Registered only on request: the 50,000-file libraries take a while to make
// and each iteration scans 120,000 files.
const bool scaling_registered = [] {
    if (std::getenv("LARKSPIN_BENCH_SCALING") == nullptr) return false;
    benchmark::RegisterBenchmark("BM_FirstScanScaling", BM_FirstScanScaling)
        ->ArgName("profile")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    return true;
}();

}  // namespace
