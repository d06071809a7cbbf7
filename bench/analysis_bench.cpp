// The analysis of one file beside the usual command-line tools, in the same run on
// the same files: the whole single-pass analysis of a 5-minute 44.1 kHz stereo
// FLAC beside ffmpeg's loudness meter (`ffmpeg -af ebur128 -f null -`), and the
// tempo pass alone (on the file's decimated mono signal) beside `aubio tempo` when
// aubio is installed. A last benchmark reports the tempo both find on click tracks
// at 90, 120 and 140 BPM (aubio's own tempo summary, and 60 over the median step
// of the beats it places). Counters hold the mean times and ours / theirs. The files
// are made once per build folder (LARKSPIN_BENCH_DATA).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/rhythm.hpp"
#include "core/track_analysis/analyze_file.hpp"
#include "core/track_analysis/channel_weights.hpp"
#include "support/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

fs::path data_dir() { return fs::path(LARKSPIN_BENCH_DATA) / "analysis"; }

bool make_with_ffmpeg(const fs::path& target, std::vector<std::string> args) {
    if (fs::exists(target)) return true;
    fs::create_directories(target.parent_path());
    const fs::path making = target.string() + ".making" + target.extension().string();
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(making.string());
    if (bench::run_program(argv, data_dir() / "ffmpeg.log") != 0) return false;
    fs::rename(making, target);
    return true;
}

// Five minutes of a beeping tone over quiet pink noise, so every analyser has work.
const fs::path& five_minutes() {
    static const fs::path file = [] {
        const fs::path target = data_dir() / "five-minutes.flac";
        const bool made = make_with_ffmpeg(
            target, {"-f", "lavfi", "-i", "sine=frequency=440:beep_factor=4:duration=300:sample_rate=44100", "-f",
                     "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.1:duration=300:sample_rate=44100",
                     "-filter_complex", "[0][1]amix=inputs=2,aformat=channel_layouts=stereo", "-c:a", "flac"});
        return made ? target : fs::path{};
    }();
    return file;
}

// The same five minutes as raw mono 32-bit floats, for the tempo pass alone.
const fs::path& five_minutes_mono() {
    static const fs::path file = [] {
        const fs::path target = data_dir() / "five-minutes.f32";
        if (five_minutes().empty()) return fs::path{};
        const bool made =
            make_with_ffmpeg(target, {"-i", five_minutes().string(), "-ac", "1", "-f", "f32le", "-c:a", "pcm_f32le"});
        return made ? target : fs::path{};
    }();
    return file;
}

// 60 s of 10 ms clicks at `bpm`.
fs::path click_track(int bpm) {
    const fs::path target = data_dir() / ("click-" + std::to_string(bpm) + ".flac");
    const std::string period = std::to_string(60.0 / bpm);
    const std::string expr = "'if(lt(mod(t," + period + "),0.01),sin(2*PI*1000*t),0)'";
    if (!make_with_ffmpeg(target, {"-f", "lavfi", "-i", "aevalsrc=" + expr + ":s=44100:d=60", "-c:a", "flac"}))
        return {};
    return target;
}

bool have_program(const std::string& name) {
    return bench::run_program({"sh", "-c", "command -v " + name}, "/dev/null") == 0;
}

double ms_since(Clock::time_point began) { return std::chrono::duration<double, std::milli>(Clock::now() - began).count(); }

// The boxcar-decimated mono signal the tempo pass sees.
std::vector<float> decimated_mono(const fs::path& raw, std::uint32_t rate) {
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    std::vector<float> mono(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(mono.data()), static_cast<std::streamsize>(mono.size() * sizeof(float)));
    const auto factor = analysis::decimation_for(rate).factor;
    std::vector<float> reduced;
    reduced.reserve(mono.size() / factor);
    for (std::size_t i = 0; i + factor <= mono.size(); i += factor) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < factor; ++k) sum += mono[i + k];
        reduced.push_back(sum / static_cast<float>(factor));
    }
    return reduced;
}

// The last "<number> bpm" line aubio prints; none when it printed none.
std::optional<double> aubio_bpm(const fs::path& file) {
    const auto out = bench::program_output({"aubio", "tempo", "-i", file.string()});
    if (!out) return std::nullopt;
    std::optional<double> bpm;
    std::size_t start = 0;
    while (start < out->size()) {
        const std::size_t end = out->find('\n', start);
        const std::string line = out->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find("bpm") != std::string::npos) bpm = std::strtod(line.c_str(), nullptr);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return bpm;
}

// 60 over the median distance of the beats `aubio beat` prints; none without two.
std::optional<double> aubio_beat_bpm(const fs::path& file) {
    const auto out = bench::program_output({"aubio", "beat", "-i", file.string()});
    if (!out) return std::nullopt;
    std::vector<double> times;
    for (const char* p = out->c_str(); *p != '\0';) {
        char* end = nullptr;
        const double t = std::strtod(p, &end);
        if (end == p) break;
        times.push_back(t);
        p = end;
    }
    if (times.size() < 2) return std::nullopt;
    std::vector<double> steps;
    for (std::size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    return 60.0 / steps[steps.size() / 2];
}

void BM_AnalyzeFileBesideFfmpegEbur128(benchmark::State& state) {
    const fs::path& file = five_minutes();
    if (file.empty()) {
        state.SkipWithError("no test file");
        return;
    }
    double ours_ms = 0;
    double ffmpeg_ms = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        auto result = analysis::analyze_file(file);
        const double ours_one = ms_since(began);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        began = Clock::now();
        if (bench::run_program({"ffmpeg", "-hide_banner", "-nostats", "-i", file.string(), "-af", "ebur128", "-f",
                                "null", "-"},
                               "/dev/null") != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        ffmpeg_ms += ms_since(began);
        ours_ms += ours_one;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / n;
    state.counters["ffmpeg_ms"] = ffmpeg_ms / n;
    state.counters["ratio"] = ours_ms / ffmpeg_ms;
}
BENCHMARK(BM_AnalyzeFileBesideFfmpegEbur128)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TempoPassBesideAubio(benchmark::State& state) {
    const fs::path& raw = five_minutes_mono();
    if (raw.empty()) {
        state.SkipWithError("no test file");
        return;
    }
    const bool aubio = have_program("aubio");
    const auto reduced = decimated_mono(raw, 44100);
    const double rate = analysis::decimation_for(44100).reduced_rate;
    double ours_ms = 0;
    double aubio_ms = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        analysis::RhythmAnalyzer rhythm(rate);
        rhythm.push(reduced);
        auto features = rhythm.finish();
        benchmark::DoNotOptimize(features);
        ours_ms += ms_since(began);
        if (!aubio) continue;
        state.PauseTiming();
        began = Clock::now();
        benchmark::DoNotOptimize(aubio_bpm(five_minutes()));
        aubio_ms += ms_since(began);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / n;
    if (aubio) {
        state.counters["aubio_ms"] = aubio_ms / n;
        state.counters["ratio"] = ours_ms / aubio_ms;
    } else {
        state.SetLabel("aubio not installed: no comparison");
    }
}
BENCHMARK(BM_TempoPassBesideAubio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Not a timing: the tempo each side finds on the click tracks (0 = none found).
void BM_ClickTrackTempo(benchmark::State& state) {
    const bool aubio = have_program("aubio");
    for (auto _ : state) {
        for (const int bpm : {90, 120, 140}) {
            const fs::path file = click_track(bpm);
            if (file.empty()) {
                state.SkipWithError("no click track");
                return;
            }
            const auto ours = analysis::analyze_file(file);
            state.counters["ours_" + std::to_string(bpm)] = ours && ours->bpm ? *ours->bpm : 0.0;
            if (!aubio) continue;
            state.counters["aubio_tempo_" + std::to_string(bpm)] = aubio_bpm(file).value_or(0.0);
            state.counters["aubio_beat_" + std::to_string(bpm)] = aubio_beat_bpm(file).value_or(0.0);
        }
    }
    if (!aubio) state.SetLabel("aubio not installed: ours only");
}
BENCHMARK(BM_ClickTrackTempo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
