// The reconciliation scan's reading of candidate files against b3sum over the
// same 1 GiB (64 files of 16 MiB, page cache warm): the scan reads them one
// after another on one worker, so b3sum is measured both on one thread and as
// it runs by default (memory-mapped, on every core).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/remote_library/reconcile/scan.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace reconciliation = larkspin::remote_library::reconciliation;

// Writes 64 pseudo-random files once, then times two ways of hashing them: an in-process call over
// candidate rows, and a b3sum command line over the same paths. One shared corpus holds the rows
// for the first and a shell-ready path list for the second, so both read the same bytes. Every
// benchmark fetches the corpus before its loop starts, which keeps the file writing out of the
// timing.
constexpr int kFiles = 64;
constexpr std::size_t kFileBytes = 16u << 20;

struct Corpus {
    larkspin::bench::TempFolder folder;
    std::vector<reconciliation::LocalCandidateRow> rows;
    std::string file_list;  // quoted for the shell
};

void fill(Corpus& c) {
    std::string block(kFileBytes, '\0');
    std::uint32_t x = 0x2545f491;
    for (int i = 0; i < kFiles; ++i) {
        for (auto& b : block) {
            // The xorshift state runs on from one file to the next, so the files differ although
            // they share one block buffer.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<char>(x);
        }
        const auto path = c.folder.path() / ("track-" + std::to_string(i) + ".flac");
        std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
        c.rows.push_back({i + 1, "t", std::nullopt, std::nullopt, path.string(),
                          static_cast<std::int64_t>(kFileBytes), 0});
        // Each path brings its own leading space, so run_b3sum can append the list directly after
        // its options, even when those are empty.
        c.file_list += " '" + path.string() + "'";
    }
}

const Corpus& corpus() {
    static Corpus made;
    static std::once_flag once;
    std::call_once(once, [] { fill(made); });
    return made;
}

void set_bytes(benchmark::State& state) {
    // The iteration count is widened first: two iterations already make 2,147,483,648 bytes, one
    // more than a 32-bit int holds.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles *
                            static_cast<std::int64_t>(kFileBytes));
}

void BM_ScanHashing(benchmark::State& state) {
    const auto& c = corpus();
    const std::unordered_map<std::int64_t, std::string> none;
    for (auto _ : state) {
        auto outcome = reconciliation::hash_candidates(c.rows, none, nullptr, nullptr, c.rows.size(), false);
        if (outcome.hashed.size() != c.rows.size()) state.SkipWithError("a file was not read");
        benchmark::DoNotOptimize(outcome);
    }
    set_bytes(state);
}

void run_b3sum(benchmark::State& state, const std::string& options) {
    const auto& c = corpus();
    const auto command = "b3sum --no-names " + options + c.file_list + " > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("b3sum failed");
    set_bytes(state);
}

void BM_B3sumOneThread(benchmark::State& state) { run_b3sum(state, "--num-threads 1"); }
void BM_B3sumDefault(benchmark::State& state) { run_b3sum(state, ""); }

// Wall time decides here because b3sum works in child processes, whose CPU time is not counted in
// this process's own.
BENCHMARK(BM_ScanHashing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_B3sumOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_B3sumDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
