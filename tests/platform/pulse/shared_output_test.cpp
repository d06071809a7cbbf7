/*
 * Opens shared outputs on a private sound server, feeds a tone into their ring and checks what
 * arrives by recording the sink's monitor, together with the counters and format fields in
 * PlaybackState. The daemon has to be built before the output, since its constructor sets the
 * environment through which the client finds the server. Failed opens are checked by their error
 * text, and device loss by the hooks the output calls.
 */
#include "platform/pulse/shared_output.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include "core/audio/output/sample_format.hpp"
#include "platform/pulse/client.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "platform/pulse/tone_feeder.hpp"

namespace larkspin::pulse {
namespace {

using namespace std::chrono_literals;

// Both values stay 0 when there is nothing to measure; hz also stays 0 with fewer than two
// crossings.
struct Tone {
    int peak = 0;
    double hz = 0;
};

// Peak of the left channel and its frequency from upward zero crossings.
Tone analyse(const std::vector<std::int16_t>& stereo, int skip_frames)
{
    Tone t;
    int crossings = 0;
    std::size_t first = 0, last = 0;
    // Starts one frame after the skipped part so that the previous frame always exists. Index 2 *
    // f is the left sample of frame f. A recording shorter than the skipped part never enters the
    // loop.
    for (std::size_t f = static_cast<std::size_t>(skip_frames) + 1; f < stereo.size() / 2; ++f) {
        const int prev = stereo[2 * (f - 1)], cur = stereo[2 * f];
        t.peak = std::max(t.peak, std::abs(cur));
        // A sample of exactly 0 counts as positive, so a rise through -5, 0, 5 is one crossing and
        // not two.
        if (prev < 0 && cur >= 0) {
            if (crossings == 0)
                first = f;
            last = f;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: 441 crossings with 48000 frames between the first and the
    // last give 440 Hz. Two or more crossings also mean that last is greater than first, so the
    // divisor is not zero.
    if (crossings > 1)
        t.hz = 48000.0 * (crossings - 1) / static_cast<double>(last - first);
    return t;
}

// Gives 0 for silence, which the pause and flush checks compare against exactly: a single non-zero
// sample on either channel fails them.
int peak_of(const std::vector<std::int16_t>& s)
{
    int p = 0;
    for (auto v : s)
        p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// Waits until `pred` holds, for at most `limit`.
template <class P>
bool eventually(P pred, std::chrono::milliseconds limit = 5000ms)
{
    // The steady clock keeps the limit right when the system time is changed during a test.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Pairs the format the sink is created with and the sample kind the output has to report for it.
struct Formats : ::testing::TestWithParam<std::pair<const char*, output::OutputSampleFormat>> {};

TEST_P(Formats, PlaysToneAtVolumeAndHeadroomThenPauseAndFlushStopTheClock)
{
    // Only the sink's format varies. The recording is s16 in each case, so the same expected peak
    // holds for all three.
    test::PulseDaemon daemon({{"alpha", "Alpha", GetParam().first}});
    auto state = std::make_shared<audio::PlaybackState>();
    state->volume = 0.5F;
    state->normalize = true;
    auto out = open_shared_output(state, std::string("Alpha"), {});
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ((*out)->opened_device(), "Alpha");
    EXPECT_EQ(state->sample_rate.load(), 48000U);
    EXPECT_EQ(state->channels.load(), 2U);
    EXPECT_EQ(state->sample_kind.load(), static_cast<std::uint8_t>(GetParam().second));

    {
        // The feeder lives in this inner scope so that it is gone before the output is stopped.
        test::ToneFeeder feeder(std::move((*out)->ring()), 440.0, 0.8F);
        ASSERT_TRUE(eventually([&] { return state->output_samples.load() > 9600; }));
        // A busy machine can starve the feeder for a moment, which leaves a gap in
        // one recording: a few tries find a whole one.
        Tone tone = analyse(daemon.record("alpha", 800), 9600);
        // At most two more recordings after the first. Only the frequency decides on a retry; the
        // peak is then judged on the last recording.
        for (int attempt = 1; attempt < 3 && std::abs(tone.hz - 440.0) > 2.0; ++attempt)
            tone = analyse(daemon.record("alpha", 800), 9600);
        // Feeder amplitude 0.8, volume 0.5 and a factor of 0.707 for normalize multiply to 0.2828
        // of full scale, a peak of about 9267 with 278 allowed either way.
        const double expected = 0.8 * 0.5 * 0.707 * 32768.0;
        EXPECT_NEAR(tone.peak, expected, expected * 0.03);
        EXPECT_NEAR(tone.hz, 440.0, 2.0);

        state->paused = true;
        // Audio already on its way gets time to play out before the counter is read; otherwise the
        // silence and the standing count would be checked too early.
        std::this_thread::sleep_for(300ms);
        const auto paused_at = state->output_samples.load();
        EXPECT_EQ(peak_of(daemon.record("alpha", 400)), 0);
        EXPECT_EQ(state->output_samples.load(), paused_at);

        // Flushing goes on before the pause comes off. In the other order the output could play
        // for a moment in between and move the count.
        state->flushing = true;
        state->paused = false;
        std::this_thread::sleep_for(300ms);
        const auto flushed_at = state->output_samples.load();
        EXPECT_EQ(peak_of(daemon.record("alpha", 400)), 0);
        EXPECT_EQ(state->output_samples.load(), flushed_at);

        // Shows that the stop was not final: once flushing ends, the same stream and feeder carry
        // the count on.
        state->flushing = false;
        ASSERT_TRUE(eventually([&] { return state->output_samples.load() > flushed_at + 9600; }));
    }
    (*out)->stop();
}

INSTANTIATE_TEST_SUITE_P(SinkFormats, Formats,
                         ::testing::Values(std::pair{"s16le", output::OutputSampleFormat::S16},
                                           std::pair{"s32le", output::OutputSampleFormat::S32},
                                           std::pair{"float32le", output::OutputSampleFormat::F32}));

// Amplitude of the decoder's channel k in the surround tests: each its own.
float channel_amplitude(std::size_t k) { return 0.04F * static_cast<float>(k + 1); }

// The amplitudes of a sink of `count` channels, each its own.
std::vector<float> channel_amplitudes(std::size_t count) {
    // Eight channels run from 0.04 to 0.32. Neighbours are 0.04 apart while the 5 % tolerance is
    // at most 0.016, so a swapped pair cannot pass as correct.
    std::vector<float> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(channel_amplitude(k));
    return out;
}

// The decoder writes the usual layout of the count (5.1 is FL FR FC LFE RL RR,
// 7.1 adds SL SR); a sink that keeps its channels in another order still hears
// each on its own speaker, and one of eight channels opens at all.
TEST(SharedOutput, EachChannelReachesItsSpeakerWhateverOrderTheSinkKeeps)
{
    // For the first case heard[2] is 4: the decoder's third channel, front centre, sits fifth in
    // the sink's order, after the two rear channels.
    struct Case {
        const char* sink;
        const char* map;                // the sink's own order
        std::vector<std::size_t> heard;  // where the sink keeps the decoder's channel k
    };
    const Case cases[] = {
        {"surround", "front-left,front-right,rear-left,rear-right,front-center,lfe", {0, 1, 4, 5, 2, 3}},
        {"wide", "front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right",
         {0, 1, 4, 5, 2, 3, 6, 7}},
    };
    test::PulseDaemon daemon({{"alpha", "Alpha"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sink);
        const auto count = c.heard.size();
        // Loaded through pactl because sink_module_args() always asks for two channels and sets no
        // channel map.
        ASSERT_EQ(test::PulseDaemon::run(std::string("pactl load-module module-null-sink sink_name=") + c.sink +
                                         " format=s16le rate=48000 channels=" + std::to_string(count) +
                                         " channel_map=" + c.map + " sink_properties=device.description=" + c.sink +
                                         " >/dev/null"),
                  0);
        auto state = std::make_shared<audio::PlaybackState>();
        auto out = open_shared_output(state, std::string(c.sink), {});
        ASSERT_TRUE(out) << out.error().to_string();
        ASSERT_EQ(state->channels.load(), count);
        test::ToneFeeder feeder(std::move((*out)->ring()), 440.0, channel_amplitudes(count));
        // The threshold grows with the channel count, so both layouts wait for the same number of
        // samples per channel.
        ASSERT_TRUE(eventually([&] { return state->output_samples.load() > 4800U * count; }));
        // Recording with the sink's own map keeps its order, so a sample's index modulo count is
        // the sink's channel.
        const auto samples = daemon.record(c.sink, 300, static_cast<int>(count), c.map);
        std::vector<int> peaks(count, 0);
        for (std::size_t i = 0; i < samples.size(); ++i)
            peaks[i % count] = std::max(peaks[i % count], std::abs(static_cast<int>(samples[i])));
        for (std::size_t k = 0; k < count; ++k) {
            // No volume or headroom factor here: a fresh PlaybackState has to pass the tone
            // through at full level. Channel 2 is expected at 0.12 * 32768, about 3932, and looked
            // up at peaks[4].
            const double expected = channel_amplitude(k) * 32768.0;
            EXPECT_NEAR(peaks[c.heard[k]], expected, expected * 0.05) << "decoder channel " << k;
        }
        (*out)->stop();
    }
}

// The two names differ on purpose: opened_device() tells where the sound goes, requested_device()
// keeps what was asked for.
TEST(SharedOutput, UnknownDeviceFallsBackToTheDefault)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}, {"beta", "Beta"}});
    auto out = open_shared_output(std::make_shared<audio::PlaybackState>(), std::string("Nowhere"), {});
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ((*out)->opened_device(), "Alpha");
    EXPECT_EQ((*out)->requested_device(), "Nowhere");
}

// The sink is the default one and can be found, so the refusal comes from its format alone, which
// the message names.
TEST(SharedOutput, UnsupportedSinkFormatIsRefused)
{
    test::PulseDaemon daemon({{"alpha", "Alpha", "u8"}});
    auto out = open_shared_output(std::make_shared<audio::PlaybackState>(), std::nullopt, {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().to_string(), "audio error: unsupported sample format: u8");
}

// Corked streams of another client on one sink, as many as the server takes: a
// further stream on that sink is refused when it connects.
class SinkFiller {
public:
    explicit SinkFiller(const char* sink)
    {
        auto c = Client::connect("sink-filler");
        if (!c)
            throw std::runtime_error(c.error().to_string());
        client_ = std::move(*c);
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
        // The threaded mainloop's lock has to be held around the stream calls.
        // pa_threaded_mainloop_wait releases it while waiting, which lets the state callback run.
        MainloopLock lock(*client_);
        // The bound only keeps the loop finite. If it runs out, or a connect call fails at once,
        // full_ stays false and the test that uses the filler stops at its check.
        for (int i = 0; i < 4096; ++i) {
            pa_stream* s = pa_stream_new(client_->context(), "filler", &spec, nullptr);
            // Without this callback nothing would wake the wait below when the stream changes
            // state.
            pa_stream_set_state_callback(s, [](pa_stream*, void* c) { static_cast<Client*>(c)->signal(); },
                                         client_.get());
            // Stored before it connects, so the destructor also releases a stream the server
            // refuses.
            streams_.push_back(s);
            if (pa_stream_connect_playback(s, sink, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr) < 0)
                return;
            // Checked in a loop because a wake-up does not mean that this stream has left the
            // creating state.
            while (pa_stream_get_state(s) == PA_STREAM_CREATING)
                pa_threaded_mainloop_wait(client_->loop());
            if (pa_stream_get_state(s) != PA_STREAM_READY) {
                full_ = true;
                return;
            }
        }
    }
    ~SinkFiller()
    {
        // The lock is a local and is released at the end of this body, before client_ is
        // destroyed.
        MainloopLock lock(*client_);
        for (auto* s : streams_) {
            // The callback is removed first so that disconnecting no longer signals the client.
            pa_stream_set_state_callback(s, nullptr, nullptr);
            pa_stream_disconnect(s);
            pa_stream_unref(s);
        }
    }
    bool full() const { return full_; }

private:
    std::unique_ptr<Client> client_;
    std::vector<pa_stream*> streams_;
    bool full_ = false;
};

TEST(SharedOutput, AFailedOpenLeavesTheFormatOfTheOutputBeforeIt)
{
    test::PulseDaemon daemon({{"alpha", "Alpha", "float32le"}});
    SinkFiller filler("alpha");
    ASSERT_TRUE(filler.full());
    auto state = std::make_shared<audio::PlaybackState>();
    // These values differ from the sink's 48000 Hz, two channels and float samples, so a format
    // written before the open failed would show up below.
    state->set_output_format(44100, 6);
    state->layout_code.store(0x3F);
    state->sample_kind.store(static_cast<std::uint8_t>(output::OutputSampleFormat::S16));
    auto out = open_shared_output(state, std::nullopt, {});
    ASSERT_FALSE(out);
    // Only the prefix is compared; the full text is printed if the check fails.
    EXPECT_EQ(out.error().to_string().rfind("audio error: ", 0), 0U) << out.error().to_string();
    EXPECT_EQ(state->sample_rate.load(), 44100U);
    EXPECT_EQ(state->channels.load(), 6U);
    EXPECT_EQ(state->layout_code.load(), 0x3FU);
    EXPECT_EQ(state->sample_kind.load(), static_cast<std::uint8_t>(output::OutputSampleFormat::S16));
}

// The server runs and answers but has no sink, unlike the next test, where nothing answers at all.
TEST(SharedOutput, NoSinkIsNoDefaultDevice)
{
    test::PulseDaemon daemon(std::initializer_list<test::NullSink>{});
    auto out = open_shared_output(std::make_shared<audio::PlaybackState>(), std::nullopt, {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().to_string(), "audio error: no default audio output device");
}

TEST(SharedOutput, NoServerIsAnOpeningError)
{
    // The socket path lies in a new, empty folder, so nothing listens there. The variable stays
    // set after the test; a later PulseDaemon overwrites it.
    test::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + (dir.path() / "absent").string()).c_str(), 1);
    auto out = open_shared_output(std::make_shared<audio::PlaybackState>(), std::nullopt, {});
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().to_string().find("audio error: "), std::string::npos);
}

// Plays a tone on `device`, brings about the loss with `lose` and waits for the
// reactions: one pause with its message (returned), and an automatic rebuild
// from the handler and one from the stuck-output loop at once. The output then
// reports that it failed.
void play_then_lose(const std::optional<std::string>& device, const std::function<void()>& lose, std::string& message)
{
    // The hooks refer to these locals, which are declared before the output and therefore outlive
    // it, even when an assertion returns early. The mutex is needed because the hooks can run on
    // another thread than the waiting test.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> messages;
    int rebuilds = 0;
    SharedOutputHooks hooks;
    hooks.device_lost = [&](const std::string& msg) {
        { std::lock_guard l(m); messages.push_back(msg); }
        cv.notify_all();
    };
    hooks.spawn_auto_rebuild = [&] {
        { std::lock_guard l(m); ++rebuilds; }
        cv.notify_all();
    };
    auto state = std::make_shared<audio::PlaybackState>();
    // Set by hand since no player runs here; the change to Paused checked at the end then has to
    // come from the loss.
    state->player_state = static_cast<std::uint8_t>(audio::PlayerState::Playing);
    auto out = open_shared_output(state, device, hooks);
    ASSERT_TRUE(out) << out.error().to_string();
    if (device) {
        ASSERT_EQ((*out)->opened_device(), device);
    }
    test::ToneFeeder feeder(std::move((*out)->ring()), 440.0, 0.5F);
    ASSERT_TRUE(eventually([&] { return state->output_samples.load() > 4800; }));
    // Checked before the loss too, so that the final failed() is known to result from it.
    EXPECT_FALSE((*out)->failed());

    lose();
    {
        std::unique_lock l(m);
        // Waits for the message and both rebuild requests in either order. The count of messages
        // is then checked under the same lock, so a second pause message that has arrived by then
        // fails the test.
        ASSERT_TRUE(cv.wait_for(l, 5s, [&] { return !messages.empty() && rebuilds >= 2; }));
        EXPECT_EQ(messages.size(), 1U);
        // Returned through a parameter because the ASSERT macros need a function that returns
        // void.
        message = messages[0];
    }
    EXPECT_EQ(state->state(), audio::PlayerState::Paused);
    EXPECT_NE(state->device_lost_at.load(), 0U);
    EXPECT_TRUE((*out)->failed());
    (*out)->stop();
}

TEST(SharedOutput, UnloadingThePlayingSinkIsDeviceLoss)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}});
    // pactl prints the index of the loaded module, which the unload command below needs.
    const auto module = test::PulseDaemon::output_of(
        "pactl load-module " + test::PulseDaemon::sink_module_args({"beta", "Beta"}));
    ASSERT_FALSE(module.empty());
    std::string message;
    // A fatal failure inside the helper only leaves the helper; this wrapper ends the test as
    // well, instead of going on with an empty message.
    ASSERT_NO_FATAL_FAILURE(play_then_lose(
        std::string("Beta"), [&] { ASSERT_EQ(test::PulseDaemon::run("pactl unload-module " + module), 0); }, message));
    EXPECT_EQ(message.rfind("audio device error: ", 0), 0U) << message;
}

// The server itself goes away: its devices go with it, which is the same loss
// as one removed sink.
TEST(SharedOutput, TheServerEndingTheStreamIsDeviceLoss)
{
    // Held in an optional so that reset() can run the destructor, which ends the daemon and waits
    // for it, in the middle of the test.
    std::optional<test::PulseDaemon> daemon(std::in_place, std::initializer_list<test::NullSink>{{"alpha", "Alpha"}});
    std::string message;
    ASSERT_NO_FATAL_FAILURE(play_then_lose(std::nullopt, [&] { daemon.reset(); }, message));
    EXPECT_EQ(message, "audio device error: Connection terminated");
}

}  // namespace
}  // namespace larkspin::pulse
