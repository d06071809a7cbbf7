// What the user's own database work waits while a first scan of 10,000 files
// (the folder-scan benchmark's corpus, into a fresh profile) runs on another
// thread. Every ~20 ms the benchmark thread reads one page of the track list (100
// tracks with album and artist, by title, on a second connection of the scan's
// pool) and then writes one profile setting row (another writer, which must wait
// for the scan's write lock until the scan notices it and steps aside). The
// counters hold the median, p99 and worst latency of each kind over every probe
// of every iteration; the same figures, and when the worst writes began, go to
// stderr as a plain line. The second run (argument 0) reads only: the scan then
// never steps aside, so the reads meet it working at full speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/repository/tracks.hpp"
#include "support/first_scan.hpp"
#include "support/scan_corpus.hpp"
#include "support/scan_log.hpp"

namespace {

namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kProbeEvery{20};
constexpr std::int64_t kTrackPage = 100;
constexpr std::string_view kProbeSettingKey = "bench.scan_probe";

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One probe's latency and when it began, in milliseconds since the scan began.
struct Probe {
    double began_ms = 0;
    double latency_ms = 0;
};

struct Latencies {
    std::vector<Probe> probes;
    std::size_t failures = 0;

    void add(double began_ms, double latency_ms, bool ok) {
        probes.push_back({began_ms, latency_ms});
        failures += ok ? 0 : 1;
    }
};

struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    double worst_at = 0;  // when the worst probe began
};

// The `count` slowest probes, slowest first, as "latency ms at start ms" items.
std::string slowest(std::vector<Probe> probes, std::size_t count) {
    std::sort(probes.begin(), probes.end(),
              [](const Probe& a, const Probe& b) { return a.latency_ms > b.latency_ms; });
    std::string out;
    for (std::size_t i = 0; i < std::min(count, probes.size()); ++i) {
        char item[64];
        std::snprintf(item, sizeof item, "%s%.1f ms at %.0f ms", i == 0 ? "" : ", ", probes[i].latency_ms,
                      probes[i].began_ms);
        out += item;
    }
    return out;
}

Figures figures(std::vector<Probe> probes) {
    if (probes.empty()) return {};
    std::sort(probes.begin(), probes.end(),
              [](const Probe& a, const Probe& b) { return a.latency_ms < b.latency_ms; });
    const auto rank = [&](double q) {
        const auto at = static_cast<std::size_t>(q * static_cast<double>(probes.size()) + 0.999999);
        return probes[std::min(probes.size(), std::max<std::size_t>(at, 1)) - 1].latency_ms;
    };
    return Figures{rank(0.5), rank(0.99), probes.back().latency_ms, probes.back().began_ms};
}

// "median M ms, p99 P ms, worst W ms (T ms into its scan), F failed".
std::string summary(const Figures& f, std::size_t failures) {
    char text[160];
    std::snprintf(text, sizeof text, "median %.2f ms, p99 %.2f ms, worst %.2f ms (%.0f ms into its scan), %zu failed",
                  f.median, f.p99, f.worst, f.worst_at, failures);
    return text;
}

// The scan on a thread of its own, joined when this goes; wait_for_end() tells
// when the scan has returned.
class ScanThread {
public:
    explicit ScanThread(bench::FirstScan& scan)
        : thread_([this, &scan] {
              auto summary = scan.run();
              std::lock_guard lock(mutex_);
              summary_ = std::move(summary);
              done_ = true;
              wake_.notify_all();
          }) {}
    ~ScanThread() { thread_.join(); }

    // Waits up to `limit` for the scan to end; true once it has.
    bool wait_for_end(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, limit, [this] { return done_; });
    }
    // The scan's answer; only after wait_for_end answered true.
    const tl::expected<larkspin::scan::ScanSummary, larkspin::AppError>& summary() const { return summary_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    tl::expected<larkspin::scan::ScanSummary, larkspin::AppError> summary_ =
        tl::unexpected(larkspin::AppError::other("the scan did not end"));
    std::thread thread_;
};

struct ProbeRun {
    Latencies reads;
    Latencies writes;
    double scan_ms = 0;
    std::string fault;
};

// Probes the database every kProbeEvery while one first scan runs.
void probe_one_scan(ProbeRun& run, bool write) {
    bench::FirstScan scan(bench::scan_corpus());
    const larkspin::TrackRepository tracks(scan.pool());
    std::uint64_t serial = 0;
    const auto began = Clock::now();
    ScanThread scanning(scan);
    do {
        const auto read_began = Clock::now();
        const auto page = tracks.list_window({}, larkspin::TrackOrder::Title, std::nullopt, {kTrackPage, 0});
        const auto write_began = Clock::now();
        run.reads.add(ms_between(began, read_began), ms_between(read_began, write_began), page.has_value());
        if (write) {
            const auto written = larkspin::db::upsert_profile_setting(
                scan.pool(), kProbeSettingKey, std::to_string(++serial), "int", larkspin::clock::now_ms());
            run.writes.add(ms_between(began, write_began), ms_between(write_began, Clock::now()), written.has_value());
        }
    } while (!scanning.wait_for_end(kProbeEvery));
    run.scan_ms = ms_between(began, Clock::now());
    run.fault = bench::first_scan_fault(scanning.summary(), bench::kScanCorpusFiles);
}

void BM_ScanLatencyOfOtherWork(benchmark::State& state) {
    if (!bench::ready_scan_corpus(state)) return;
    Latencies reads;
    Latencies writes;
    double scan_ms = 0;
    try {
        for (auto _ : state) {
            ProbeRun run;
            probe_one_scan(run, state.range(0) != 0);
            if (!run.fault.empty()) {
                state.SkipWithError(run.fault.c_str());
                return;
            }
            state.SetIterationTime(run.scan_ms / 1000.0);
            scan_ms += run.scan_ms;
            reads.probes.insert(reads.probes.end(), run.reads.probes.begin(), run.reads.probes.end());
            reads.failures += run.reads.failures;
            writes.probes.insert(writes.probes.end(), run.writes.probes.begin(), run.writes.probes.end());
            writes.failures += run.writes.failures;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Figures r = figures(reads.probes);
    const Figures w = figures(writes.probes);
    state.counters["read_median_ms"] = r.median;
    state.counters["read_p99_ms"] = r.p99;
    state.counters["read_max_ms"] = r.worst;
    if (!writes.probes.empty()) {
        state.counters["write_median_ms"] = w.median;
        state.counters["write_p99_ms"] = w.p99;
        state.counters["write_max_ms"] = w.worst;
        state.counters["write_failures"] = static_cast<double>(writes.failures);
    }
    state.counters["probes"] = static_cast<double>(reads.probes.size());
    state.counters["read_failures"] = static_cast<double>(reads.failures);
    state.counters["scan_s"] = scan_ms / 1000.0 / static_cast<double>(state.iterations());
    std::string line = "scan latency over " + std::to_string(reads.probes.size()) + " probes in " +
                       std::to_string(state.iterations()) + " iterations (scan " +
                       std::to_string(static_cast<long long>(scan_ms / static_cast<double>(state.iterations()))) +
                       " ms each): track page read " + summary(r, reads.failures);
    if (!writes.probes.empty())
        line += "; setting write " + summary(w, writes.failures) + "; slowest writes: " + slowest(writes.probes, 8);
    std::fprintf(stderr, "%s\n", line.c_str());
}

BENCHMARK(BM_ScanLatencyOfOtherWork)
    ->ArgName("with_writer")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
