// The HLS road of a live station without the network: the playlist of a one-hour
// AAC stream in six-second MPEG-TS segments is parsed, every segment is read and
// reduced to its ADTS stream. Beside it, in the same run on the same files, ffmpeg
// does the same job (`ffmpeg -i <m3u8> -c copy -f adts -`). Each iteration times
// both; the counters hold both mean times and their ratio (ours / ffmpeg).
// The stream is made once per build folder (LARKSPIN_BENCH_DATA).
#include <benchmark/benchmark.h>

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
}

// Playlist to elementary stream, as the live poller does it: answers the number of
// audio bytes (out is reused between calls).
std::size_t demux_stream(const fs::path& folder, std::vector<std::uint8_t>& segment, std::vector<std::uint8_t>& out) {
    const auto playlist = hls::parse_playlist(read_text(folder / "stream.m3u8"));
    if (!playlist || !std::holds_alternative<hls::Media>(*playlist)) return 0;
    ts::TsDemuxState state;
    out.clear();
    for (const hls::HlsSegment& s : std::get<hls::Media>(*playlist).segments) {
        read_into(folder / s.uri, segment);
        ts::extract_audio(state, segment, out);
    }
    return out.size();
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
    if (!fs::exists(reference) &&
        bench::run_program({"sh", "-c", "ffmpeg -hide_banner -loglevel error -i '" + (folder / "stream.m3u8").string() +
                                            "' -c copy -f adts - > '" + reference.string() + "'"},
                           "/dev/null") != 0) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    std::vector<std::uint8_t> segment;
    std::vector<std::uint8_t> out;
    // Both sides must produce the same bytes, or the times compare nothing.
    std::vector<std::uint8_t> expected;
    read_into(reference, expected);
    if (demux_stream(folder, segment, out) != expected.size() || out != expected) {
        state.SkipWithError("our stream differs from ffmpeg's");
        return;
    }
    const std::vector<std::string> ffmpeg = {"sh", "-c",
                                             "ffmpeg -hide_banner -loglevel error -i '" +
                                                 (folder / "stream.m3u8").string() + "' -c copy -f adts - > /dev/null"};
    double ours_ms = 0;
    double ffmpeg_ms = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        benchmark::DoNotOptimize(demux_stream(folder, segment, out));
        const double ours_one = ms_since(began);
        state.PauseTiming();
        began = Clock::now();
        if (bench::run_program(ffmpeg, "/dev/null") != 0) {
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
    state.counters["audio_MB"] = static_cast<double>(out.size()) / 1e6;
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
