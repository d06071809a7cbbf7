// The track playback loop on in-memory (tmpfs) 48 kHz stereo WAV tracks with the
// equaliser, balance, width and a 3 s crossfade into a second track, writing into
// a ring whose consumer (another thread) only discards. "x_realtime" is the
// multiple of real time by wall clock; "x_realtime_cpu" divides by the CPU time of
// the loop's own thread, the figure for one core that waits on nothing. The target
// is at least 300.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/audio/analytics_event.hpp"
#include "core/audio/decoder/play_track.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;

// Runs the real track loop from one generated WAV file into a second and relates the length of
// audio produced to the time taken. Each iteration builds the playback state, command channel,
// ring and open track anew while the clock is paused, because the loop uses them up. A helper
// thread empties the ring meanwhile. The run counts only if the loop reports that the second track
// has ended.
constexpr int kTrackSeconds = 60;
constexpr std::uint32_t kFadeMs = 3000;

// Counts the calling thread only, so both readings must be taken on the thread that runs
// play_track; the draining thread is then left out.
double thread_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

fs::path fixture(const std::string& name, const std::string& synth) {
    const fs::path dir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id keeps parallel runs apart, and within one process an existing file is reused
    // when the benchmark function is entered again.
    fs::path p = dir / ("larkspin-loop-bench-" + std::to_string(::getpid()) + "-" + name + ".wav");
    if (!fs::exists(p)) {
        const std::string cmd = "sox -n -r 48000 -c 2 -b 16 '" + p.string() + "' synth " + std::to_string(kTrackSeconds) +
                                " " + synth + " vol 0.5 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return p;
}

void BM_PlaybackLoopWithDsp(benchmark::State& st) {
    const fs::path a = fixture("a", "sine 100-8000 whitenoise");
    const fs::path b = fixture("b", "pinknoise");
    double audio_seconds = 0.0;
    double loop_cpu = 0.0;

    for (auto _ : st) {
        st.PauseTiming();
        audio::PlaybackState s;
        s.sample_rate = 48000;
        s.channels = 2;
        s.crossfade_ms = kFadeMs;
        s.balance = 30;
        s.stereo_width = 150;
        // Alternates -30 and 40 so that no band is left at zero and neighbouring bands differ.
        for (std::size_t i = 0; i < eq::kBandCount; ++i) s.eq.eq_bands[i] = static_cast<std::int16_t>(i % 2 ? 40 : -30);
        s.eq.eq_enabled = 1;
        s.eq.eq_changed = 1;
        auto [tx, rx] = audio::command_channel();
        audio::AudioCmd::SetNextTrack next;
        // Queued before the loop starts, so the next track is known well before the fade. `after`
        // matches the id 1 given to the opened track below, and id 2 is what the outcome is
        // checked against.
        next.after = 1;
        next.track_id = 2;
        next.path = b;
        next.source_type = "manual";
        next.duration_ms = kTrackSeconds * 1000;
        (void)tx.send(std::move(next));
        auto [producer, consumer] = audio::make_ring(audio::kSharedRingSamples);
        std::atomic<bool> stop{false};
        // Stands in for the output device; with nobody reading, the ring would fill up and hold
        // the loop back. The thread owns the consumer but uses `s` and `stop` by reference, so it
        // must be joined before they go out of scope.
        std::thread drain([&, c = std::move(consumer)]() mutable {
            while (!stop.load(std::memory_order_relaxed)) {
                const auto n = c.queued();
                c.discard_all();
                s.output_samples.fetch_add(n, std::memory_order_relaxed);
                std::this_thread::yield();
            }
        });
        decoder::DecoderHost host;
        audio::AnalyticsSender analytics;
        std::optional<audio::AudioCmd> pending;
        decoder::DecoderContext ctx{rx, producer, s, host, analytics, pending};
        auto opened = playback::PlaybackStream::open(a.string(), std::any{}, "manual", 256, false);
        if (!opened) {
            st.SkipWithError(opened.error().text.c_str());
            // The thread has to be joined on this path too, since destroying a joinable
            // std::thread ends the program.
            stop = true;
            drain.join();
            break;
        }
        decoder::OpenTrack track{std::move(*opened), decoder::TrackInfo{1, kTrackSeconds * 1000, "manual", {}, {}, a.string()}};
        st.ResumeTiming();

        const double cpu_before = thread_cpu_seconds();
        const auto outcome = decoder::play_track(ctx, std::move(track), 0);
        loop_cpu += thread_cpu_seconds() - cpu_before;

        st.PauseTiming();
        stop = true;
        drain.join();
        // Ending on track 2 shows that the crossover took place; otherwise the audio length added
        // below would be wrong.
        if (outcome.kind != decoder::TrackOutcome::Kind::Ended || outcome.track_id != 2) {
            st.SkipWithError("the loop did not cross into the second track and end");
            break;
        }
        // The fade plays both tracks at once, so it counts once: 2 * 60 - 3 = 117 seconds per
        // iteration.
        audio_seconds += 2.0 * kTrackSeconds - kFadeMs / 1000.0;
        st.ResumeTiming();
    }
    // With 117 seconds of audio, 0.3 s of wall time gives 390, and 0.25 s of CPU time gives 468
    // for the counter below.
    st.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    st.counters["x_realtime_cpu"] = loop_cpu > 0 ? audio_seconds / loop_cpu : 0.0;
}
BENCHMARK(BM_PlaybackLoopWithDsp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
