// The HLS road of a live station without the network: the playlist of a one-hour
// AAC stream in six-second MPEG-TS segments is parsed, every segment is read and
// reduced to its ADTS stream. Beside it, in the same run on the same files, ffmpeg
// does the same job (`ffmpeg -i <m3u8> -c copy -f adts`, output discarded). Each
// iteration times both; the counters hold both mean times and their ratio
// (ours / ffmpeg). The stream is made once per build folder (LARKSPIN_BENCH_DATA).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/playback/hls/playlist.hpp"
#include "core/playback/hls/ts/demux.hpp"
#include "support/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

// The folder holding stream.m3u8 and its segments; empty when ffmpeg failed.
const fs::path& hour_stream() {
    static const fs::path folder = [] {
        const fs::path dir = fs::path(LARKSPIN_BENCH_DATA) / "hls-1h-aac";
        if (fs::exists(dir / "stream.m3u8")) return dir;
        const fs::path making = fs::path(LARKSPIN_BENCH_DATA) / "hls-1h-aac.making";
        fs::remove_all(making);
        fs::create_directories(making);
        const int status = bench::run_program(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             "sine=frequency=440:beep_factor=4:duration=3600:sample_rate=44100", "-ac", "2", "-c:a", "aac", "-b:a",
             "128k", "-f", "hls", "-hls_time", "6", "-hls_list_size", "0", "-hls_segment_type", "mpegts",
             "-hls_segment_filename", (making / "seg_%04d.ts").string(), (making / "stream.m3u8").string()},
            making / "ffmpeg.log");
        if (status != 0) {
            std::fprintf(stderr, "hls stream not made\n");
            return fs::path{};
        }
        fs::rename(making, dir);
        return dir;
    }();
    return folder;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void read_into(const fs::path& file, std::vector<std::uint8_t>& buffer) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    buffer.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    buffer.resize(static_cast<std::size_t>(in.gcount()));
}

// Playlist to elementary stream, as the live poller does it: each segment's audio
// lands in a buffer that is handed on (here: counted) before the next segment, so
// the buffer keeps its size. Answers the number of audio bytes; with `whole`, the
// audio is also collected there (for the check against ffmpeg).
std::size_t demux_stream(const fs::path& folder, std::vector<std::uint8_t>& segment, std::vector<std::uint8_t>& out,
                         std::vector<std::uint8_t>* whole = nullptr) {
    const auto playlist = hls::parse_playlist(read_text(folder / "stream.m3u8"));
    if (!playlist || !std::holds_alternative<hls::Media>(*playlist)) return 0;
    ts::TsDemuxState state;
    std::size_t total = 0;
    for (const hls::HlsSegment& s : std::get<hls::Media>(*playlist).segments) {
        read_into(folder / s.uri, segment);
        out.clear();
        ts::extract_audio(state, segment, out);
        total += out.size();
        if (whole) whole->insert(whole->end(), out.begin(), out.end());
    }
    return total;
}

// ffmpeg's side, started with posix_spawn: a fork would mark this process's pages
// copy-on-write and charge the next timed pass with a page fault per page touched.
bool run_ffmpeg_copy(const fs::path& playlist, const fs::path& output) {
    const std::string input = playlist.string();
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", input,
                                     "-c", "copy", "-f", "adts", output.string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, args.data(), environ) != 0) return false;
    return bench::wait_program(pid) == 0;
}

double ms_since(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

void BM_HlsDemuxBesideFfmpeg(benchmark::State& state) {
    const fs::path& folder = hour_stream();
    if (folder.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    const fs::path reference = folder / "reference.aac";
    if (!fs::exists(reference) && !run_ffmpeg_copy(folder / "stream.m3u8", reference)) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    std::vector<std::uint8_t> segment;
    std::vector<std::uint8_t> out;
    // Both sides must produce the same bytes, or the times compare nothing.
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> whole;
    read_into(reference, expected);
    if (demux_stream(folder, segment, out, &whole) != expected.size() || whole != expected) {
        state.SkipWithError("our stream differs from ffmpeg's");
        return;
    }
    whole = {};
    expected = {};
    std::size_t audio_bytes = 0;
    double ours_ms = 0;
    double ffmpeg_ms = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        audio_bytes = demux_stream(folder, segment, out);
        benchmark::DoNotOptimize(audio_bytes);
        const double ours_one = ms_since(began);
        state.PauseTiming();
        began = Clock::now();
        if (!run_ffmpeg_copy(folder / "stream.m3u8", "/dev/null")) {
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
    state.counters["audio_MB"] = static_cast<double>(audio_bytes) / 1e6;
}
BENCHMARK(BM_HlsDemuxBesideFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The playlist alone: a finished one-hour playlist of 600 segments.
void BM_HlsPlaylistParse(benchmark::State& state) {
    const fs::path& folder = hour_stream();
    if (folder.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    const std::string text = read_text(folder / "stream.m3u8");
    for (auto _ : state) benchmark::DoNotOptimize(hls::parse_playlist(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_HlsPlaylistParse)->Unit(benchmark::kMicrosecond);

}  // namespace
