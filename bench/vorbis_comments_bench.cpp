// Files with 100,000 Vorbis comments beside the same files without them: the
// analysis of a track (one decoding pass) and the scan's reading of its record,
// for Ogg Vorbis, Ogg Opus and FLAC. Each iteration times both files; the
// counters hold the mean times and the extra time the comments cost, which must
// stay within 500 ms. The files are made once per build folder
// (LARKSPIN_BENCH_DATA) by ffmpeg and mutagen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/scanner/extract/local_file.hpp"
#include "core/track_analysis/analyze_file.hpp"
#include "support/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

constexpr int kComments = 100000;

fs::path data_dir() { return fs::path(LARKSPIN_BENCH_DATA) / "vorbis-comments"; }

// Appends `count` distinct comments with mutagen; the file keeps its audio.
constexpr const char* kAddComments = R"(
import sys
from mutagen import File
f = File(sys.argv[1])
if f.tags is None:
    f.add_tags()
for i in range(int(sys.argv[2])):
    f.tags.append(("C%d" % i, "v%d" % i))
f.save()
)";

struct Pair {
    fs::path plain;
    fs::path commented;
};

// Three seconds of a sine as `ext` (the codec ffmpeg picks for it), and a copy
// carrying the comments.
Pair make_pair(const std::string& ext, const std::string& codec) {
    const fs::path plain = data_dir() / ("plain." + ext);
    const fs::path commented = data_dir() / ("comments." + ext);
    fs::create_directories(data_dir());
    if (!fs::exists(plain) && bench::run_program({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                                  "-i", "sine=frequency=440:duration=3", "-c:a", codec, plain.string()},
                                                 data_dir() / "ffmpeg.log") != 0)
        return {};
    if (!fs::exists(commented)) {
        const fs::path making = data_dir() / ("making." + ext);
        fs::copy_file(plain, making, fs::copy_options::overwrite_existing);
        if (bench::run_program({"/usr/bin/python3", "-c", kAddComments, making.string(), std::to_string(kComments)},
                               data_dir() / "mutagen.log") != 0)
            return {};
        fs::rename(making, commented);
    }
    return {plain, commented};
}

double ms_of(const std::function<bool()>& run, bool& ok) {
    const auto began = Clock::now();
    ok = run() && ok;
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

void compare(benchmark::State& state, const Pair& files, const std::function<bool(const fs::path&)>& run) {
    if (files.plain.empty()) {
        state.SkipWithError("test files not made");
        return;
    }
    double plain_ms = 0;
    double comments_ms = 0;
    bool ok = true;
    for (auto _ : state) {
        plain_ms += ms_of([&] { return run(files.plain); }, ok);
        comments_ms += ms_of([&] { return run(files.commented); }, ok);
    }
    if (!ok) state.SkipWithError("a file could not be read");
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain_ms / n;
    state.counters["comments_ms"] = comments_ms / n;
    state.counters["extra_ms"] = (comments_ms - plain_ms) / n;
}

bool analyze(const fs::path& file) { return analysis::analyze_file(file).has_value(); }

bool scan_record(const fs::path& file) {
    static const fs::path artwork = data_dir() / "artwork";
    fs::create_directories(artwork);
    scanner::extract::ScanStats stats;
    return scanner::extract::read_local_file(file, artwork, stats).has_value();
}

const Pair& vorbis() {
    static const Pair pair = make_pair("ogg", "libvorbis");
    return pair;
}
const Pair& opus() {
    static const Pair pair = make_pair("opus", "libopus");
    return pair;
}
const Pair& flac() {
    static const Pair pair = make_pair("flac", "flac");
    return pair;
}

void BM_AnalyzeVorbis(benchmark::State& state) { compare(state, vorbis(), analyze); }
void BM_AnalyzeOpus(benchmark::State& state) { compare(state, opus(), analyze); }
void BM_AnalyzeFlac(benchmark::State& state) { compare(state, flac(), analyze); }
void BM_ScanRecordVorbis(benchmark::State& state) { compare(state, vorbis(), scan_record); }
void BM_ScanRecordOpus(benchmark::State& state) { compare(state, opus(), scan_record); }
void BM_ScanRecordFlac(benchmark::State& state) { compare(state, flac(), scan_record); }

BENCHMARK(BM_AnalyzeVorbis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AnalyzeOpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AnalyzeFlac)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanRecordVorbis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanRecordOpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanRecordFlac)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
