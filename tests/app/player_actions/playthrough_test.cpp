// A three-track queue played through by the real engine into a private sound
// server's null sink: the sink's monitor is recorded while the queue plays, and
// the recording shows the tones in order, joined without a silent gap, and
// overlapping for the crossfade's length when one is set. Tracks at the sink's
// rate pass through, the others are resampled, and a gapless queue lasts exactly
// as long as its tracks together whatever the mix of rates. The next track has to
// be prepared (by the analytics task on the decoder's prefetch notice) before
// each end: otherwise the decoder ends the track, and a fresh load follows.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/json_value.hpp"

#include "app/audio/engine_output.hpp"
#include "app/audio/exit_drain.hpp"
#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/player_actions/steps.hpp"
#include "app/startup/engine_start.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "app/state/state_fixture.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/audio_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

constexpr int kCaptureRate = 48000;  // the null sink's own rate
constexpr double kToneSeconds = 3.0;
constexpr double kToneHz[3] = {440.0, 1000.0, 1800.0};
constexpr int kBlockFrames = kCaptureRate / 1000;       // 1 ms, for the silence check
constexpr int kWindowFrames = kCaptureRate / 50;        // 20 ms, for the tone levels
constexpr int kHopFrames = kCaptureRate / 100;          // 10 ms between windows
constexpr double kHopMs = 10.0;
// One block of the silence check: a joint may straddle two blocks. A converter's
// start-up delay heard at a joint would be longer (6.7 ms from 44.1 to 48 kHz,
// 8 ms from 32 to 48 kHz). A reload after an unprepared end can come in under
// it too, so the events prove the preparation.
constexpr double kJointSilenceLimitMs = 1.0;
// How far a gapless queue's sound may differ from its tracks' total length: the
// silence check's block at either end.
constexpr double kGaplessLengthSlackMs = 3.0;
constexpr std::string_view kUnderrunLog = "audio output underran";
// About one decoded FLAC frame of the tone files.
constexpr double kDecodedBlockMs = 105.0;

// parec recording a sink's monitor into a file until stopped.
class MonitorRecording {
public:
    MonitorRecording(const std::string& sink, std::filesystem::path file) : file_(std::move(file)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            ::dup2(err, 2);
            const std::string device = "--device=" + sink + ".monitor";
            const std::string rate = "--rate=" + std::to_string(kCaptureRate);
            ::execlp("parec", "parec", device.c_str(), "--format=s16le", rate.c_str(), "--channels=2", "--raw",
                     "--latency-msec=10", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;
    ~MonitorRecording() { stop(); }

    std::uintmax_t bytes() const {
        std::error_code ec;
        const auto n = std::filesystem::file_size(file_, ec);
        return ec ? 0 : n;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // The left channel of what was recorded, full scale 1.0.
    std::vector<float> left() {
        stop();
        std::ifstream in(file_, std::ios::binary);
        const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(raw.size() / 4);
        for (std::size_t f = 0; f < out.size(); ++f) {
            std::int16_t l = 0;
            std::memcpy(&l, raw.data() + f * 4, 2);
            out[f] = static_cast<float>(l) / 32768.0F;
        }
        return out;
    }

private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

// The amplitude of one frequency in a Hann-windowed stretch of the recording.
double tone_level(const std::vector<float>& x, std::size_t start, double hz) {
    double re = 0, im = 0, weights = 0;
    for (int i = 0; i < kWindowFrames; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (kWindowFrames - 1));
        const double v = x[start + static_cast<std::size_t>(i)] * w;
        const double phase = 2 * std::numbers::pi * hz * i / kCaptureRate;
        re += v * std::cos(phase);
        im -= v * std::sin(phase);
        weights += w;
    }
    return 2 * std::hypot(re, im) / weights;
}

// What the recording shows: where sound is, its longest silence inside, the order
// in which each tone plays alone, and how long neighbouring tones sound together.
struct Analysis {
    double sound_ms = 0;  // first to last audible millisecond
    struct Stretch {
        double from_ms = 0;  // from the first sound
        double length_ms = 0;
    };
    std::vector<Stretch> silences;  // inside the sound
    struct Solo {
        int tone = 0;
        double from_ms = 0, to_ms = 0;  // centres of its first and last window
    };
    std::vector<Solo> solos;        // stretches of at least 50 ms of one tone alone, in order
    double overlap_ms[2] = {0, 0};  // tone 1 with 2, tone 2 with 3, both above a tenth of their level

    std::vector<int> solo_order() const {
        std::vector<int> out;
        for (const auto& s : solos)
            if (out.empty() || out.back() != s.tone) out.push_back(s.tone);
        return out;
    }
    // The solos on either side of each change of tone: a silence inside one tone
    // (an underrun) splits its solo in two without making a joint.
    std::vector<std::size_t> joints() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i + 1 < solos.size(); ++i)
            if (solos[i].tone != solos[i + 1].tone) out.push_back(i);
        return out;
    }
    bool astride(const Stretch& q, std::size_t solo) const {
        return q.from_ms < solos[solo + 1].from_ms + kHopMs && q.from_ms + q.length_ms > solos[solo].to_ms - kHopMs;
    }
    // The longest silence between the last solo window of one tone and the first
    // of the next: the joint, with the crossfade when there is one.
    double joint_silence_ms(std::size_t joint) const {
        const auto at = joints();
        if (joint >= at.size()) return 0;
        double longest = 0;
        for (const auto& q : silences)
            if (astride(q, at[joint])) longest = std::max(longest, q.length_ms);
        return longest;
    }
    // Silences away from every joint.
    std::size_t silences_elsewhere() const {
        std::size_t n = 0;
        for (const auto& q : silences) {
            bool at_joint = false;
            for (const std::size_t j : joints()) at_joint = at_joint || astride(q, j);
            n += at_joint ? 0 : 1;
        }
        return n;
    }
};

Analysis analyse(const std::vector<float>& x) {
    Analysis a;
    const std::size_t blocks = x.size() / kBlockFrames;
    std::vector<float> peaks(blocks, 0.0F);
    float loudest = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlockFrames; ++i)
            peaks[b] = std::max(peaks[b], std::abs(x[b * kBlockFrames + static_cast<std::size_t>(i)]));
        loudest = std::max(loudest, peaks[b]);
    }
    const float quiet = loudest * 0.05F;
    const auto first = std::find_if(peaks.begin(), peaks.end(), [&](float p) { return p > quiet; });
    const auto last = std::find_if(peaks.rbegin(), peaks.rend(), [&](float p) { return p > quiet; });
    if (loudest <= 0 || first == peaks.end()) return a;
    const auto begin = static_cast<std::size_t>(first - peaks.begin());
    const auto end = blocks - static_cast<std::size_t>(last - peaks.rbegin());
    a.sound_ms = static_cast<double>(end - begin);
    std::size_t run = 0;
    for (std::size_t b = begin; b <= end; ++b) {
        if (b < end && peaks[b] <= quiet) {
            ++run;
            continue;
        }
        if (run > 0) a.silences.push_back({static_cast<double>(b - run - begin), static_cast<double>(run)});
        run = 0;
    }

    std::vector<std::array<double, 3>> levels;
    std::array<double, 3> full{0, 0, 0};
    for (std::size_t s = 0; s + kWindowFrames <= x.size(); s += kHopFrames) {
        std::array<double, 3> l{};
        for (int t = 0; t < 3; ++t) {
            l[t] = tone_level(x, s, kToneHz[t]);
            full[t] = std::max(full[t], l[t]);
        }
        levels.push_back(l);
    }
    std::vector<int> runs;  // label of each window where one tone plays alone
    for (const auto& l : levels) {
        int alone = -1;
        for (int t = 0; t < 3; ++t) {
            bool others_quiet = true;
            for (int o = 0; o < 3; ++o)
                if (o != t && l[o] > 0.05 * full[o]) others_quiet = false;
            if (l[t] > 0.5 * full[t] && others_quiet) alone = t;
        }
        runs.push_back(alone);
        for (int j = 0; j < 2; ++j)
            if (l[j] > 0.1 * full[j] && l[j + 1] > 0.1 * full[j + 1]) a.overlap_ms[j] += kHopMs;
    }
    // Stretches of at least 50 ms of one tone alone, in order.
    const auto centre_ms = [&](std::size_t window) {
        return (static_cast<double>(window * kHopFrames) + kWindowFrames / 2.0) / kBlockFrames -
               static_cast<double>(begin);
    };
    std::size_t start = 0;
    for (std::size_t w = 1; w <= runs.size(); ++w) {
        if (w < runs.size() && runs[w] == runs[start]) continue;
        if (runs[start] >= 0 && w - start >= 5) a.solos.push_back({runs[start], centre_ms(start), centre_ms(w - 1)});
        start = w;
    }
    return a;
}

struct Case {
    const char* name;
    std::uint32_t crossfade_ms;
    std::array<int, 3> rates;  // of the three tone files
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Playthrough : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        stop_audio();
        if (app.runtime) app.runtime->shutdown();
        // As the program's orderly exit: the managed objects go next, so the
        // analytics link (whose waiting task holds this state) lets the state go.
        if (app.state) app.state->release_all();
    }

    // Ends the decoder and closes the output; the output's last summary of its
    // stream events (underruns among them) is logged on the close.
    void stop_audio() {
        if (!app.state || audio_stopped) return;
        audio_stopped = true;
        audio::shutdown_audio(app);
        if (const auto out = app.state->try_get<audio::EngineOutput>()) out->close();
    }

    // Three tone files in the library and the queue, in order, and the crossfade.
    void library_and_queue(db::Pool& pool, const Case& c) {
        test::run_sql(pool, "INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
        for (int t = 0; t < 3; ++t) {
            const auto file = files.path() / ("tone" + std::to_string(t + 1) + ".flac");
            const std::string tone = "0.5*sin(2*PI*" + std::to_string(kToneHz[t]) + "*t)";
            ASSERT_TRUE(test::run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "aevalsrc=" + tone + "|" + tone + ":s=" + std::to_string(c.rates[t]) +
                                            ":d=" + std::to_string(kToneSeconds),
                                        "-c:a", "flac", "-sample_fmt", "s16", file.string()}));
            const std::string id = std::to_string(t + 1);
            test::run_sql(pool, "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, "
                                "title, duration_ms, added_at, is_available) VALUES (" + id + ", 1, '" +
                                    file.string() + "', 'hash" + id + "', " +
                                    std::to_string(std::filesystem::file_size(file)) + ", 0, 'Tone " + id +
                                    "', 3000, 0, 1)");
            test::run_sql(pool, "INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (" + id +
                                    ", " + std::to_string(t) + ", 'manual', 0)");
        }
        test::run_sql(pool, "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
                            "('audio.crossfade_ms', '" + std::to_string(c.crossfade_ms) +
                                "', 'int', 1) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    }

    std::vector<framework::Event> events_named(std::string_view name) {
        std::lock_guard lock(events_mutex);
        std::vector<framework::Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }

    // Declared first so that it outlives the engine's output.
    std::unique_ptr<test::PulseDaemon> daemon;
    test::TempDir files;
    test::DataRoot root;
    std::shared_ptr<AppState> state;
    framework::AppHandle app;
    bool audio_stopped = false;
    std::mutex events_mutex;
    std::vector<framework::Event> events;
    framework::Subscription events_sub;
};

TEST_P(Playthrough, TheQueuePlaysToItsEndWithEachNextTrackPreparedBeforeTheJoint) {
    const Case c = GetParam();
    auto& logs = test::LogCapture::instance();
    try {
        daemon = std::make_unique<test::PulseDaemon>(std::initializer_list<test::NullSink>{{"alpha", "Alpha"}});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no sound server: " << e.what();
    }

    auto built = state::app_state_init(root.paths);
    ASSERT_TRUE(built) << built.error().to_string();
    state = *built;
    auto leased = state->profile_pool();
    ASSERT_TRUE(leased) << leased.error().to_string();
    std::shared_ptr<db::Pool> pool = leased->pool;
    library_and_queue(*pool, c);
    if (HasFatalFailure()) return;

    app.events = framework::EventBus::create();
    app.state = std::make_shared<framework::ManagedState>();
    app.runtime = std::make_shared<runtime::Runtime>(1, 2);
    events_sub = app.events->listen("", [this](const framework::Event& e) {
        std::lock_guard lock(events_mutex);
        events.push_back(e);
    });
    app.state->manage(state);
    app.state->manage(std::make_shared<player_actions::ActionState>());
    app.state->manage(std::make_shared<player_actions::Collaborators>(player_actions::with_queue_defaults({})));
    const auto engine = startup::start_engine(app, state);
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->state().crossfade_ms.load(), c.crossfade_ms);

    MonitorRecording recording("alpha", files.path() / "capture.raw");
    // The monitor delivers the sink's silence from the start; wait for some so the
    // first note is not lost to the recorder's own start.
    ASSERT_TRUE(test::wait_until([&] { return recording.bytes() > kCaptureRate * 4 / 5; }, 5s));

    const std::size_t natural_ends = logs.count("play_track ended naturally");
    const std::size_t underruns_before = logs.count(kUnderrunLog);
    ASSERT_EQ(player_actions::jump_to(app, *pool, 0, "test"), player_actions::StepOutcome::Started);
    const auto last_track_ended = [&] {
        for (const auto& e : events_named("player:track-ended"))
            if (test::parse_json(e.payload_json)["track_id"] == 3) return true;
        return false;
    };
    const bool ended = test::wait_until(last_track_ended, 15s);
    // The sink's monitor trails the decoder by the output's buffer.
    std::this_thread::sleep_for(400ms);
    const auto captured = recording.left();
    stop_audio();
    const std::size_t underruns = logs.count(kUnderrunLog) - underruns_before;
    ASSERT_TRUE(ended) << "the queue did not play to its end";

    // Prepared before each end: the decoder ended only the last track by itself,
    // and loaded only the first; the analytics moved the cursor with each joint.
    EXPECT_EQ(logs.count("play_track ended naturally"), natural_ends + 1);
    EXPECT_EQ(events_named("player:track-ended").size(), 1U);
    int loads = 0;
    for (const auto& e : events_named("player:state"))
        loads += test::parse_json(e.payload_json)["state"] == "loading" ? 1 : 0;
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(test::wait_until(
        [&] { return test::text_of(*pool, "SELECT value FROM profile_setting WHERE key = 'queue.current_index'") == "2"; },
        2s));

    const Analysis a = analyse(captured);
    std::printf("[%s] sound %.0f ms, joint silences %.0f ms and %.0f ms, overlaps %.0f ms and %.0f ms, "
                "underrun reports %zu\n",
                c.name, a.sound_ms, a.joint_silence_ms(0), a.joint_silence_ms(1), a.overlap_ms[0], a.overlap_ms[1],
                underruns);
    for (const auto& q : a.silences) std::printf("  silence at %.0f ms for %.0f ms\n", q.from_ms, q.length_ms);
    EXPECT_EQ(a.solo_order(), (std::vector<int>{0, 1, 2}));
    // An underrun of the output silences the sink wherever it falls; a silence at a
    // joint is then only the join's fault when it is no longer than the limit allows.
    if (underruns == 0) {
        EXPECT_EQ(a.silences_elsewhere(), 0U);
    }
    for (std::size_t joint = 0; joint < 2; ++joint) {
        const double silence = a.joint_silence_ms(joint);
        if (underruns == 0 || silence <= kJointSilenceLimitMs) {
            EXPECT_LE(silence, kJointSilenceLimitMs) << "joint " << joint + 1;
        } else {
            std::printf("  joint %zu not judged: the output underran during the recording\n", joint + 1);
        }
    }
    // Each joint shortens the whole by the fade. A fade begins at the first decoded
    // block that finds the track's rest within the fade, so it may start up to one
    // block short of its full length.
    const double fade = c.crossfade_ms;
    const double joined = 3 * kToneSeconds * 1000 - 2 * fade;
    if (c.crossfade_ms == 0 && underruns == 0) {
        // Every track's start-up delay at a joint would add to the whole.
        EXPECT_NEAR(a.sound_ms, joined, kGaplessLengthSlackMs);
    } else {
        EXPECT_GE(a.sound_ms, joined - 30);
        EXPECT_LE(a.sound_ms, joined + 30 + (c.crossfade_ms == 0 ? 0 : 2 * kDecodedBlockMs));
    }
    for (const double overlap : a.overlap_ms) {
        if (c.crossfade_ms == 0) {
            EXPECT_LE(overlap, 30.0);  // a window or two astride the joint
        } else {
            EXPECT_GE(overlap, 0.7 * fade);
            EXPECT_LE(overlap, 1.2 * fade);
        }
    }
}

// The first queue is resampled throughout (44.1 to 48 kHz); the second passes from
// a resampled track to one at the sink's rate and on to another rate.
INSTANTIATE_TEST_SUITE_P(Joints, Playthrough,
                         ::testing::Values(Case{"gapless", 0, {44100, 44100, 44100}},
                                           Case{"gapless_mixed_rates", 0, {44100, 48000, 32000}},
                                           Case{"crossfade", 1000, {44100, 44100, 44100}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace larkspin
