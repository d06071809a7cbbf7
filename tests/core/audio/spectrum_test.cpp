/*
 * Feeds synthetic blocks to LiveSpectrum and checks the frames it emits: band levels, timing,
 * reported delay and when history is dropped. A Rig ties one spectrum to a playback state with the
 * visualizer on and to a Capture that parses each payload as it arrives. Analysis needs 4096
 * frames of history, so most tests count pushed frames against that number. Tones carry their
 * phase from block to block to stay continuous.
 */
#include "core/audio/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/json_value.hpp"

#include "core/audio/playback_state.hpp"

namespace larkspin::audio {
namespace {

// frames and at_frame grow together, so the same index in both describes one emission.
struct Capture {
    std::vector<wire::Value> frames;
    std::vector<std::uint64_t> at_frame;  // frames pushed when each was emitted
    std::uint64_t pushed = 0;

    // The callback keeps a pointer to this Capture, which therefore must stay in place for as long
    // as the callback is in use.
    SpectrumEmit emitter() {
        return [this](std::string_view name, std::string payload) {
            EXPECT_EQ(name, "player:spectrum");
            frames.push_back(test::parse_json(payload));
            at_frame.push_back(pushed);
        };
    }
};

struct Rig {
    PlaybackState state;
    LiveSpectrum spectrum;
    Capture capture;
    // Must be declared after capture, since members are initialised in declaration order and this
    // one binds to it. A copied Rig would still write into the capture of the first.
    SpectrumEmit emit = capture.emitter();

    Rig() { state.visualizer.store(true); }

    void push(const std::vector<float>& block, std::uint32_t channels, float rate, std::uint64_t queued = 0) {
        // Counted before the call because emission happens inside push_block, so at_frame includes
        // the block that triggered it. The division needs a channel count above zero.
        capture.pushed += block.size() / channels;
        spectrum.push_block(block, channels, rate, queued, state, emit);
    }
};

// A sine in the first channel, `other` in the rest.
std::vector<float> sine_block(std::size_t frames, std::uint32_t channels, double hz, double rate, std::uint64_t& phase,
                              bool copy_to_all = true) {
    std::vector<float> v(frames * channels, 0.0F);
    // The caller's phase advances with every frame, so consecutive blocks join without a jump. A
    // jump would spread energy into other bands.
    for (std::size_t f = 0; f < frames; ++f, ++phase) {
        const auto s = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(phase) / rate));
        for (std::uint32_t c = 0; c < channels; ++c) v[f * channels + c] = (c == 0 || copy_to_all) ? s : 0.0F;
    }
    return v;
}

// A tie keeps the lowest index, and a frame of zeros gives band 0.
std::size_t loudest_band(const wire::Value& frame) {
    const auto& bands = frame["bands"];
    std::size_t best = 0;
    for (std::size_t k = 1; k < bands.size(); ++k) {
        if (test::as<double>(bands[k]) > test::as<double>(bands[best])) best = k;
    }
    return best;
}

TEST(LiveSpectrum, FullScaleToneSettlesInItsBandBelowOne) {
    Rig rig;
    std::uint64_t phase = 0;
    for (int i = 0; i < 200; ++i) rig.push(sine_block(480, 2, 1000.0, 48000.0, phase), 2, 48000.0F);  // 2 s
    ASSERT_FALSE(rig.capture.frames.empty());
    const wire::Value& last = rig.capture.frames.back();
    ASSERT_EQ(last.size(), 2U);
    ASSERT_EQ(last["bands"].size(), kSpectrumBands);
    ASSERT_TRUE(last["delay_ms"].is_integer() && *last["delay_ms"].number() >= 0);
    // 1 kHz lies in band 26: 30 * (16000/30)^(26/48) = 903 Hz .. 30 * (16000/30)^(27/48) = 1034 Hz.
    EXPECT_EQ(loudest_band(last), 26U);
    // Read from the last frame, after two seconds of steady tone, when the level has settled.
    EXPECT_NEAR(test::as<double>(last["bands"][26]), 0.921, 0.003);
    for (const auto& frame : rig.capture.frames) {
        for (const auto& v : frame["bands"].elements()) {
            EXPECT_GE(test::as<double>(v), 0.0);
            EXPECT_LT(test::as<double>(v), 1.0);
        }
    }
    EXPECT_GT(rig.spectrum.reference(), kSpectrumReferenceFloor);
}

TEST(LiveSpectrum, FirstFrameComesWhenTheWindowFillsThenAboutEvery33Ms) {
    Rig rig;
    std::uint64_t phase = 0;
    // Four blocks make 4000 frames, 96 short of the window. The fifth brings 5000 and with it the
    // first frame.
    for (int i = 0; i < 4; ++i) rig.push(sine_block(1000, 2, 440.0, 48000.0, phase), 2, 48000.0F);
    EXPECT_TRUE(rig.capture.frames.empty());
    rig.push(sine_block(1000, 2, 440.0, 48000.0, phase), 2, 48000.0F);
    EXPECT_EQ(rig.capture.frames.size(), 1U);

    Rig steady;
    phase = 0;
    for (int i = 0; i < 1723; ++i) steady.push(sine_block(256, 1, 440.0, 44100.0, phase), 1, 44100.0F);  // ~10 s
    const auto& at = steady.capture.at_frame;
    ASSERT_GT(at.size(), 100U);
    for (std::size_t i = 1; i < at.size(); ++i) {
        const std::uint64_t gap = at[i] - at[i - 1];
        // 33 ms at 44100 Hz is about 1455 frames, but emissions land on steps of 1024, so single
        // gaps are one or two steps. The mean only comes to 1455 if lateness is carried over:
        // restarting the interval at each emission would make every gap 2048.
        EXPECT_TRUE(gap == 1024 || gap == 2048) << gap;
    }
    const double mean = static_cast<double>(at.back() - at.front()) / static_cast<double>(at.size() - 1);
    EXPECT_NEAR(mean, 1455.0, 15.0);
}

TEST(LiveSpectrum, OneSidedMaterialKeepsItsFullLevel) {
    Rig one_sided;
    Rig mono;
    std::uint64_t p1 = 0;
    std::uint64_t p2 = 0;
    for (int i = 0; i < 20; ++i) {
        // The right channel is silent here. Averaging the channels would halve the tone, yet the
        // bands must equal those of the mono rig exactly.
        one_sided.push(sine_block(512, 2, 2000.0, 48000.0, p1, false), 2, 48000.0F);
        mono.push(sine_block(512, 1, 2000.0, 48000.0, p2), 1, 48000.0F);
    }
    ASSERT_FALSE(mono.capture.frames.empty());
    ASSERT_EQ(one_sided.capture.frames.size(), mono.capture.frames.size());
    EXPECT_EQ(one_sided.capture.frames.back()["bands"], mono.capture.frames.back()["bands"]);
}

TEST(LiveSpectrum, SilenceShowsNothingAndKeepsTheReferenceFloor) {
    Rig rig;
    for (int i = 0; i < 50; ++i) rig.push(std::vector<float>(2 * 512, 0.0F), 2, 48000.0F);
    ASSERT_FALSE(rig.capture.frames.empty());
    for (const auto& frame : rig.capture.frames) {
        for (const auto& v : frame["bands"].elements()) EXPECT_EQ(test::as<double>(v), 0.0);
    }
    EXPECT_EQ(rig.spectrum.reference(), kSpectrumReferenceFloor);
}

TEST(LiveSpectrum, BandsAboveNyquistStayDark) {
    Rig rig;
    // The fixed seed repeats the same noise on each run.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
    for (int i = 0; i < 20; ++i) {
        std::vector<float> block(512);
        for (float& s : block) s = noise(gen);
        rig.push(block, 1, 22050.0F);
    }
    ASSERT_FALSE(rig.capture.frames.empty());
    const auto& bands = rig.capture.frames.back()["bands"];
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
        const double f_lo = 30.0 * std::pow(16000.0 / 30.0, static_cast<double>(k) / 48.0);
        // The margin is one analysis bin, 22050 / 4096 = 5.4 Hz. Bands 46 and 47 start at about
        // 12.3 kHz or higher and must be dark, while bands 0 to 42 start below 8 kHz and must show
        // the noise. Bands 43 to 45 lie near the limit and are not checked.
        if (f_lo > 11025.0 + 22050.0 / 4096.0) {
            EXPECT_EQ(test::as<double>(bands[k]), 0.0) << k;
        }
        if (f_lo < 8000.0) {
            EXPECT_GT(test::as<double>(bands[k]), 0.0) << k;
        }
    }
}

TEST(LiveSpectrum, VisualizerOffEmitsNothingAndRestartsFromEmpty) {
    Rig rig;
    rig.state.visualizer.store(false);
    std::uint64_t phase = 0;
    for (int i = 0; i < 20; ++i) rig.push(sine_block(1024, 2, 440.0, 48000.0, phase), 2, 48000.0F);
    EXPECT_TRUE(rig.capture.frames.empty());

    rig.state.visualizer.store(true);
    // 3072 frames do not fill the window, so nothing may come yet. Had the blocks pushed while the
    // visualizer was off been kept, a frame would already be due.
    for (int i = 0; i < 3; ++i) rig.push(sine_block(1024, 2, 440.0, 48000.0, phase), 2, 48000.0F);
    EXPECT_TRUE(rig.capture.frames.empty());
    rig.push(sine_block(1024, 2, 440.0, 48000.0, phase), 2, 48000.0F);
    EXPECT_EQ(rig.capture.frames.size(), 1U);

    // A seek forgets the history the same way.
    rig.spectrum.reset_history();
    for (int i = 0; i < 3; ++i) rig.push(sine_block(1024, 2, 440.0, 48000.0, phase), 2, 48000.0F);
    EXPECT_EQ(rig.capture.frames.size(), 1U);
}

TEST(LiveSpectrum, DelayCountsTheQueuedRingAndTheBlock) {
    Rig short_ring;
    Rig long_ring;
    std::uint64_t p1 = 0;
    std::uint64_t p2 = 0;
    for (int i = 0; i < 4; ++i) {
        // The queued amount counts samples, not frames: 4096 samples in stereo are 2048 frames.
        short_ring.push(sine_block(1024, 2, 440.0, 48000.0, p1), 2, 48000.0F, 4096);
        long_ring.push(sine_block(1024, 2, 440.0, 48000.0, p2), 2, 48000.0F, 4096 + 100000);
    }
    ASSERT_EQ(short_ring.capture.frames.size(), 1U);
    ASSERT_EQ(long_ring.capture.frames.size(), 1U);
    const auto d0 = test::as<std::int64_t>(short_ring.capture.frames[0]["delay_ms"]);
    const auto d1 = test::as<std::int64_t>(long_ring.capture.frames[0]["delay_ms"]);
    // 1024 block frames + 2048 queued frames - (4096 held - 2048 to the window centre) = 1024 frames.
    EXPECT_EQ(d0, 21);
    // 100000 more samples are 50000 frames, or 1041.7 ms at 48 kHz. The tolerance covers the
    // rounding of both delays to whole milliseconds.
    EXPECT_NEAR(static_cast<double>(d1 - d0), 1042.0, 1.0);

    // When the window's centre lies further back than everything ahead, the delay is 0.
    Rig late;
    std::uint64_t p3 = 0;
    // Only the last block's 1000 frames lie ahead and the window's centre is 2048 frames back, so
    // the difference is negative and must be held at 0.
    for (int i = 0; i < 5; ++i) late.push(sine_block(1000, 2, 440.0, 48000.0, p3), 2, 48000.0F, 0);
    ASSERT_EQ(late.capture.frames.size(), 1U);
    EXPECT_EQ(test::as<std::int64_t>(late.capture.frames[0]["delay_ms"]), 0);
}

TEST(LiveSpectrum, DegenerateBlocksLeaveTheStateAlone) {
    Rig rig;
    rig.push({}, 2, 48000.0F);
    // Called directly because Rig::push would divide by the zero channel count. Each of these
    // blocks is long enough to fill the window alone, so a missing check would show up as a frame.
    rig.spectrum.push_block(std::vector<float>(4096, 0.5F), 0, 48000.0F, 0, rig.state, rig.emit);
    rig.spectrum.push_block(std::vector<float>(4096, 0.5F), 1, 0.0F, 0, rig.state, rig.emit);
    rig.spectrum.push_block(std::vector<float>(4096, 0.5F), 1, -44100.0F, 0, rig.state, rig.emit);
    EXPECT_TRUE(rig.capture.frames.empty());
}

}  // namespace
}  // namespace larkspin::audio
