// Decoding a 10-minute 44.1 kHz stereo FLAC to interleaved float through a
// playback stream, against `ffmpeg -i f.flac -f f32le -` on the same file in the
// same run. The stream's figure should stay within 1.2 times ffmpeg's.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/playback/stream/stream.hpp"
#include "support/decode_to_end.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixture is made once per run: ten minutes of a sine sweep with noise, so
// the encoder cannot shrink it to nothing.
const fs::path& flac_file() {
    static const fs::path file = [] {
        fs::path p = fs::temp_directory_path() / ("larkspin-bench-" + std::to_string(::getpid()) + ".flac");
        run_quiet({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", p.string(), "synth", "600", "sine", "100-8000",
                   "whitenoise", "vol", "0.4"});
        std::atexit([] { fs::remove(fs::temp_directory_path() / ("larkspin-bench-" + std::to_string(::getpid()) + ".flac")); });
        return p;
    }();
    return file;
}

void BM_StreamDecodeFlac10min(benchmark::State& state) {
    using namespace larkspin;
    std::uint64_t frames = 0;
    const std::string file = flac_file().string();  // made before the timing starts
    for (auto _ : state) {
        auto stream = playback::PlaybackStream::open(file, {}, "bench", 0, false);
        if (!stream) {
            state.SkipWithError(stream.error().text.c_str());
            return;
        }
        auto decoded = bench::decode_to_end(*stream);
        if (!decoded) {
            state.SkipWithError(decoded.error().c_str());
            return;
        }
        frames += *decoded;
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamDecodeFlac10min)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// ffmpeg writing f32le to a pipe that discards it; wall time of the whole process.
void BM_FfmpegDecodeFlac10min(benchmark::State& state) {
    const std::string file = flac_file().string();
    for (auto _ : state) {
        if (run_quiet({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "f32le", "-"}) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(600.0 * static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodeFlac10min)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
