// A 60-minute MP3 episode served by nginx, read through the episode stream and
// decoded to interleaved float by the decoder's episode opener, against
// `ffmpeg -i http://127.0.0.1:PORT/ep.mp3 -f f32le -` on the same file in the
// same run. The stream's figure should stay within 1.2 times ffmpeg's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/podcast/episode_stream.hpp"
#include "core/audio/decoder/support.hpp"
#include "support/child_process.hpp"
#include "support/decode_to_end.hpp"
#include "support/job_threads.hpp"
#include "support/nginx_server.hpp"

namespace {

namespace fs = std::filesystem;

// The episode and its server, made once per run before any timing: an hour of a
// sweep with noise at 128 kbit/s, 44.1 kHz stereo.
struct EpisodeServer {
    fs::path folder = fs::temp_directory_path() / ("larkspin-podcast-bench-" + std::to_string(::getpid()));
    std::unique_ptr<larkspin::bench::NginxServer> nginx;

    EpisodeServer() {
        fs::create_directories(folder / "www");
        larkspin::bench::run_program({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                   "aevalsrc=0.3*sin(2*PI*(200+100*sin(t/7))*t)+0.05*(random(0)-0.5):s=44100:d=3600", "-ac", "2",
                   "-c:a", "libmp3lame", "-b:a", "128k", (folder / "www" / "ep.mp3").string()},
                                       "/dev/null");
        larkspin::test::NginxConfOptions options;
        options.worker_connections = 64;
        options.http_lines = "  types { audio/mpeg mp3; }\n";
        nginx = std::make_unique<larkspin::bench::NginxServer>(folder / "www", folder / "nginx", options);
    }
    ~EpisodeServer() {
        nginx.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string url() const { return nginx->base() + "/ep.mp3"; }
};

EpisodeServer& server() {
    static EpisodeServer s;
    return s;
}

void BM_PodcastStreamDecodeMp360min(benchmark::State& state) {
    using namespace larkspin;
    const std::string url = server().url();
    podcast::FetcherSettings settings;
    settings.is_offline = [] { return false; };
    settings.allow_loopback = true;
    auto fetcher = podcast::FetchContext::create(settings);
    if (!fetcher) {
        state.SkipWithError("no fetcher");
        return;
    }
    const auto shared = std::make_shared<const podcast::FetchContext>(std::move(*fetcher));
    std::uint64_t frames = 0;
    larkspin::test::JobThreads pool;
    for (auto _ : state) {
        {
            auto opened = podcast::stream::open_episode_stream(pool.spawn(), shared, {},
                                                               podcast::stream::StreamAddress{url}, false);
            if (!opened) {
                state.SkipWithError(opened.error().message().c_str());
                return;
            }
            const auto type = (*opened)->content_type();
            auto stream = decoder::open_episode_stream(std::move(*opened), -1, 0, type, std::nullopt);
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
        pool.join();
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PodcastStreamDecodeMp360min)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// ffmpeg reading the same address and writing f32le to a pipe that discards it.
void BM_FfmpegHttpDecodeMp360min(benchmark::State& state) {
    const std::string url = server().url();
    for (auto _ : state) {
        if (larkspin::bench::run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", url, "-f", "f32le", "-"},
                                         "/dev/null") != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegHttpDecodeMp360min)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
