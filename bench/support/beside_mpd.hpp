#pragma once
// The loop of a benchmark that times our scan beside the system mpd doing the same
// work, in the same iteration: each side runs once per iteration, a side that
// reports a fault fails the benchmark, the iteration time is ours, and the
// counters hold both mean times, their ratio (ours / mpd) and the median of the
// per-iteration ratios (one slow mpd run, its reader of idle priority, moves the
// mean but not the median), plus the CPU seconds each used, files per second and
// each side's peak resident size during the run and resident size after it, and,
// for our scans, the writer's share of the scan (`db_ms_total / total_ms`).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "support/process_memory.hpp"

namespace larkspin::bench {

// Wall and CPU seconds of one side's run and its memory (MiB), or why it does
// not count.
struct TimedRun {
    double seconds = 0;
    double cpu_seconds = 0;
    std::string fault;
    double peak_rss_mib = 0;
    double rss_after_mib = 0;
    double writer_share = -1;  // ours only; negative when not known
};

// Fills in this process's peak resident size since reset_peak_rss and its size now.
inline void note_own_memory(TimedRun& run) {
    run.peak_rss_mib = status_mib("self", "VmHWM:");
    run.rss_after_mib = status_mib("self", "VmRSS:");
}

inline double seconds_since(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// CPU seconds (user and system, every thread) this process has used so far.
inline double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `what` names the work in each iteration's line on stderr; `files` is the number
// of files each run handles.
template <class Ours, class Mpd>
void run_beside_mpd(benchmark::State& state, const std::string& what, long files, Ours&& ours_run, Mpd&& mpd_run) {
    double ours = 0, mpd = 0, ours_cpu = 0, mpd_cpu = 0, ours_peak = 0, mpd_peak = 0, ours_after = 0,
           mpd_after = 0;
    std::vector<double> ratios, shares;
    try {
        for (auto _ : state) {
            const TimedRun our = ours_run();
            if (!our.fault.empty()) {
                state.SkipWithError(our.fault.c_str());
                return;
            }
            const TimedRun their = mpd_run();
            if (!their.fault.empty()) {
                state.SkipWithError(their.fault.c_str());
                return;
            }
            state.SetIterationTime(our.seconds);
            ours += our.seconds;
            mpd += their.seconds;
            ours_cpu += our.cpu_seconds;
            mpd_cpu += their.cpu_seconds;
            ours_peak = std::max(ours_peak, our.peak_rss_mib);
            mpd_peak = std::max(mpd_peak, their.peak_rss_mib);
            ours_after = std::max(ours_after, our.rss_after_mib);
            mpd_after = std::max(mpd_after, their.rss_after_mib);
            ratios.push_back(our.seconds / their.seconds);
            if (our.writer_share >= 0) shares.push_back(our.writer_share);
            std::fprintf(stderr,
                         "%s: ours %.3f s (%.1f CPU s, peak %.0f MiB, %.0f MiB after, writer %.0f%%), mpd %.3f s "
                         "(%.1f CPU s, peak %.0f MiB, %.0f MiB after), ratio %.3f\n",
                         what.c_str(), our.seconds, our.cpu_seconds, our.peak_rss_mib, our.rss_after_mib,
                         our.writer_share * 100, their.seconds, their.cpu_seconds, their.peak_rss_mib,
                         their.rss_after_mib, our.seconds / their.seconds);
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
    state.counters["ours_cpu_s"] = ours_cpu / n;
    state.counters["mpd_cpu_s"] = mpd_cpu / n;
    state.counters["ours_files_per_s"] = static_cast<double>(files) * n / ours;
    state.counters["mpd_files_per_s"] = static_cast<double>(files) * n / mpd;
    state.counters["ours_peak_rss_mib"] = ours_peak;
    state.counters["mpd_peak_rss_mib"] = mpd_peak;
    state.counters["ours_rss_after_mib"] = ours_after;
    state.counters["mpd_rss_after_mib"] = mpd_after;
    if (!shares.empty()) {
        std::sort(shares.begin(), shares.end());
        state.counters["ours_writer_share"] = shares[shares.size() / 2];
    }
}

}  // namespace larkspin::bench
