/*
 * Runs synthetic audio through the stretcher and checks length, alignment, pitch, peaks and
 * repeatability. Input first primes the engine, then yields frames whose leading output latency is
 * dropped, and these pass through a look-ahead limiter before reaching the caller's vector. Until
 * finish is called that vector lags behind frames_emitted, so the length checks come after it. The
 * pitch tests take their ratio from the tempo plan, and one resamples first, because the stretcher
 * itself changes only duration.
 */
#include "core/playback/stretch/stretcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/dsp/fft.hpp"
#include "core/playback/resampler.hpp"
#include "core/playback/stretch/tempo_plan.hpp"

namespace larkspin::playback {
namespace {

// The same sample goes into each channel of a frame, so a test can examine channel 0 and speak for
// the others.
std::vector<float> sine(double frequency, std::uint32_t rate, std::size_t frames, std::size_t channels,
                        float amplitude = 0.5f) {
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto x = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / double(rate)));
        for (std::size_t c = 0; c < channels; ++c) v[i * channels + c] = x;
    }
    return v;
}

// Feeds `input` in chunks of `chunk_frames`, then finishes.
std::vector<float> stretch_all(Stretcher& s, const std::vector<float>& input, std::size_t chunk_frames) {
    std::vector<float> out;
    // Chunks are counted in samples but always hold whole frames. The last may be shorter: 100
    // frames in chunks of 64 are fed as 64 and 36.
    const std::size_t step = chunk_frames * s.channels();
    for (std::size_t at = 0; at < input.size(); at += step) {
        const std::size_t n = std::min(step, input.size() - at);
        auto fed = s.feed(std::span<const float>(input).subspan(at, n), out);
        EXPECT_TRUE(fed.has_value()) << fed.error();
    }
    // finish appends the tail to the same vector; without it the engine's and the limiter's held
    // frames would be missing from the length.
    auto done = s.finish(out);
    EXPECT_TRUE(done.has_value()) << done.error();
    return out;
}

// Frequency of the strongest bin of channel 0 over a Hann-windowed stretch from
// the middle of `samples`.
double peak_frequency(const std::vector<float>& samples, std::size_t channels, std::uint32_t rate) {
    // At 44,100 Hz a bin is 44,100 / 16,384, about 2.7 Hz wide, which is the tolerance the callers
    // use. The samples must hold at least this many frames, since the start offset below is an
    // unsigned difference.
    constexpr std::size_t n = 16384;
    auto fft = dsp::Fft::create(n, dsp::Fft::Domain::Real);
    EXPECT_TRUE(fft.has_value());
    const std::size_t frames = samples.size() / channels;
    EXPECT_GE(frames, n);
    const std::size_t start = (frames - n) / 2;
    auto signal = fft->real_signal();
    for (std::size_t i = 0; i < n; ++i) {
        // The window fades both ends to zero, so a tone that falls between bins does not leak
        // across the spectrum and blur the peak.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
        signal[i] = float(hann * samples[(start + i) * channels]);
    }
    fft->forward();
    const auto spectrum = fft->spectrum();
    // Bin 0 is the constant offset, not a tone, so the search begins at 1.
    std::size_t best = 1;
    for (std::size_t k = 1; k < spectrum.size(); ++k)
        if (std::abs(spectrum[k]) > std::abs(spectrum[best])) best = k;
    return double(best) * rate / double(n);
}

TEST(Stretcher, RefusesChannelCountsOutOfRange) {
    auto none = Stretcher::create(44100, 0, 1.0);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), "stretcher init (0 channels)");
    // 2,147,483,648 is 2^31, one more than a signed 32-bit integer can hold.
    auto too_many = Stretcher::create(44100, 2147483648ull, 1.0);
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error(), "stretcher init (2147483648 channels)");
}

TEST(Stretcher, FirstInputLatencyPrimesTheEngineBeforeAnyOutput) {
    auto s = Stretcher::create(44100, 2, 1.0);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->input_latency(), 1764u);  // B = 3,528
    EXPECT_EQ(s->output_latency(), 1764u);
    std::vector<float> out;
    const auto input = sine(440.0, 44100, 10000, 2);
    // One frame short of the input latency, so the engine has not been primed and nothing may come
    // out.
    ASSERT_TRUE(s->feed(std::span<const float>(input).first(1763 * 2), out).has_value());
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(s->frames_emitted(), 0u);
    // 1,764 primes, the rest is processed one for one; the first 1,764 engine
    // frames are the output latency and are discarded.
    ASSERT_TRUE(s->feed(std::span<const float>(input).subspan(1763 * 2), out).has_value());
    EXPECT_EQ(s->frames_in(), 10000u);
    // 10,000 - 1,764 - 1,764 = 6,472 frames have left the engine; with 87 held by the limiter,
    // 6,385 are in the vector.
    EXPECT_EQ(s->frames_emitted(), 10000u - 1764u - 1764u);
    // The limiter holds its look-ahead (88 frames at 44.1 kHz, less one).
    EXPECT_EQ(out.size() / 2, s->frames_emitted() - 87u);
}

TEST(Stretcher, AtRatioOneTheOutputStaysInStepWithTheInput) {
    // Pre-roll through the seek and the skipped output latency line the first
    // output frame up with the first input frame.
    const auto input = sine(440.0, 44100, 44100, 2);
    auto s = Stretcher::create(44100, 2, 1.0);
    ASSERT_TRUE(s.has_value());
    const auto out = stretch_all(*s, input, 4096);
    ASSERT_EQ(out.size(), input.size());
    // Root mean square difference between the left channels, with the input shifted by the lag.
    // The range from 10,000 to 30,000 stays clear of both ends, so the shifted index remains in
    // bounds and start and end effects are left out.
    auto error_at_lag = [&](std::ptrdiff_t lag) {
        double sum = 0.0;
        for (std::size_t i = 10000; i < 30000; ++i) {
            const double d = double(out[2 * i]) - double(input[2 * std::size_t(std::ptrdiff_t(i) + lag)]);
            sum += d * d;
        }
        return std::sqrt(sum / 20000.0);
    };
    EXPECT_LT(error_at_lag(0), 1e-4);  // the vocoder is transparent at ratio 1
    // A shift of 3 frames is about 11 degrees of a 440 Hz cycle and gives an error near 0.07, so
    // even a small misalignment would show.
    EXPECT_GT(error_at_lag(3), 5.0 * error_at_lag(0));
    EXPECT_GT(error_at_lag(-3), 5.0 * error_at_lag(0));
}

TEST(Stretcher, OutputLengthIsInputOverRatioRounded) {
    struct Case {
        double ratio;
        std::size_t frames, chunk;
        std::uint32_t rate;
        std::size_t channels;
    };
    // The ratios run from slower to faster than normal, with chunk sizes that do not divide the
    // input, because the length must not depend on how the input is cut. For instance 44,100 /
    // 1.25 = 35,280, and 40,000 / 3.7 = 10,810.8 becomes 10,811.
    const Case cases[] = {
        {1.0, 30000, 4096, 44100, 2},  {1.25, 44100, 1000, 44100, 2}, {0.8, 20000, 777, 48000, 2},
        {0.5, 12345, 4096, 44100, 1},  {2.0, 12345, 333, 44100, 1},   {3.7, 40000, 2048, 22050, 1},
        {1.25, 100, 64, 44100, 2},  // shorter than the input latency
        {0.37, 1764, 1764, 44100, 2},  // exactly the input latency
        {1.0 / 3.0, 5000, 100, 8000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " frames " << c.frames);
        auto s = Stretcher::create(c.rate, c.channels, c.ratio);
        ASSERT_TRUE(s.has_value());
        const auto out = stretch_all(*s, sine(500.0, c.rate, c.frames, c.channels), c.chunk);
        const auto expected = std::size_t(std::round(double(c.frames) / c.ratio));
        // The vector counts samples and frames_emitted counts frames. After finish the limiter
        // holds nothing back, so the two agree.
        EXPECT_EQ(out.size(), expected * c.channels);
        EXPECT_EQ(s->frames_emitted(), expected);
    }
}

TEST(Stretcher, HalvesRoundAwayFromZero) {
    auto s = Stretcher::create(44100, 1, 2.0);
    ASSERT_TRUE(s.has_value());
    // 1,000,001 / 2 = 500,000.5 goes up to 500,001, where rounding halves to even would give
    // 500,000.
    const auto out = stretch_all(*s, sine(300.0, 44100, 1000001, 1), 8192);
    EXPECT_EQ(out.size(), 500001u);
}

TEST(Stretcher, TwoRunsAreBitIdentical) {
    const auto input = sine(1000.0, 44100, 60000, 2);
    std::vector<float> runs[2];
    for (auto& run : runs) {
        // A new stretcher for each run, so any state that differed between instances would show up
        // in the output.
        auto s = Stretcher::create(44100, 2, 1.25);
        ASSERT_TRUE(s.has_value());
        run = stretch_all(*s, input, 4096);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as different.
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
}

TEST(Stretcher, SpeedWithKeptPitchKeepsTheFrequency) {
    // Speed 1.25, no pitch shift, pitch kept: the whole speed change falls to the stretcher, and
    // the ratio equals the speed.
    const TempoSettings settings{1.25f, 0.0f, true};
    ASSERT_TRUE(tempo::needs_stretcher(settings));
    ASSERT_EQ(tempo::effective_sample_rate(settings, 44100), 44100u);  // no resampling
    const double ratio = tempo::stretch_ratio(settings, 44100);
    EXPECT_DOUBLE_EQ(ratio, 1.25);
    auto s = Stretcher::create(44100, 2, ratio);
    ASSERT_TRUE(s.has_value());
    const auto out = stretch_all(*s, sine(1000.0, 44100, 88200, 2), 4096);
    EXPECT_EQ(out.size() / 2, 70560u);  // 2 s played in 1.6 s
    EXPECT_NEAR(peak_frequency(out, 2, 44100), 1000.0, 44100.0 / 16384.0);
}

TEST(Stretcher, TwelveSemitonesUpDoublesTheFrequencyAtTheSameTempo) {
    // The stream's rule: resample from the effective rate to the output rate,
    // then stretch by speed x source / effective.
    const TempoSettings settings{1.0f, 12.0f, true};
    const std::uint32_t rate = 44100;
    // Twelve semitones double the rate, so the source is treated as 88,200 Hz audio, and the ratio
    // is 1 x 44,100 / 88,200 = 0.5.
    const std::uint32_t effective = tempo::effective_sample_rate(settings, rate);
    ASSERT_EQ(effective, 88200u);
    const double ratio = tempo::stretch_ratio(settings, rate);
    EXPECT_DOUBLE_EQ(ratio, 0.5);

    const std::size_t frames = 88200;
    const auto input = sine(1000.0, rate, frames, 2);
    // Going from 88,200 to 44,100 Hz halves the frame count and turns 1,000 Hz into 2,000 Hz. The
    // 0.5 ratio then doubles the length again and leaves the new pitch alone.
    auto made = Resampler::create(effective, rate, 2);
    // The result is an optional inside an expected, so both layers must hold a value before the
    // double dereference.
    ASSERT_TRUE(made.has_value() && made->has_value());
    Resampler& resampler = **made;
    std::vector<float> resampled;
    ASSERT_TRUE(resampler.process(input, resampled).has_value());
    ASSERT_TRUE(resampler.flush(resampled).has_value());
    // The resampler's delay puts extra frames at the front. They are removed after the flush has
    // appended the tail, so the duration stays right; the factor 2 turns frames into samples.
    const std::size_t delay = resampler.delay_frames() * 2;
    resampled.erase(resampled.begin(), resampled.begin() + std::ptrdiff_t(std::min(delay, resampled.size())));

    auto s = Stretcher::create(rate, 2, ratio);
    ASSERT_TRUE(s.has_value());
    const auto out = stretch_all(*s, resampled, 4096);
    // Resampling and stretching each round to whole frames, so the total may miss by a frame or
    // two.
    EXPECT_NEAR(double(out.size() / 2), double(frames), 2.0);  // same duration
    EXPECT_NEAR(peak_frequency(out, 2, rate), 2000.0, 44100.0 / 16384.0);
}

TEST(Stretcher, LimiterKeepsPeaksUnderTheCeiling) {
    struct Case {
        float amplitude, post_gain;
    };
    for (const Case c : {Case{1.6f, 1.0f}, Case{0.8f, 2.0f}, Case{0.3f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << " gain " << c.post_gain);
        auto s = Stretcher::create(48000, 2, 1.25);
        ASSERT_TRUE(s.has_value());
        // Set before the first feed, so that every frame is limited with this gain in mind.
        s->set_post_gain(c.post_gain);
        auto input = sine(220.0, 48000, 48000, 2, c.amplitude);
        // 977 is odd, so the clicks alternate between channels: even positions put +3 times the
        // amplitude on the left, odd ones -3 times on the right. Both signs of peak are tested.
        for (std::size_t i = 0; i < input.size(); i += 977) input[i] = (i % 2 ? -3.0f : 3.0f) * c.amplitude;  // clicks
        const auto out = stretch_all(*s, input, 1024);
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak * c.post_gain, LookaheadLimiter::kCeiling);
        // Only the third case, 0.3 x 1, gets here; the other two reach 1.6 and have to be turned
        // down.
        if (c.amplitude * c.post_gain < 0.5f) {
            EXPECT_GT(peak, 0.2f);  // quiet audio is not turned down
        }
    }
}

TEST(Stretcher, ResetStartsPrimingAgain) {
    auto s = Stretcher::create(44100, 2, 1.25);
    ASSERT_TRUE(s.has_value());
    const auto input = sine(700.0, 44100, 20000, 2);
    std::vector<float> out;
    ASSERT_TRUE(s->feed(input, out).has_value());
    ASSERT_FALSE(out.empty());
    // reset must clear the counters, the priming and any audio still held, since the same object
    // is fed again below.
    ASSERT_TRUE(s->reset());
    EXPECT_EQ(s->frames_in(), 0u);
    EXPECT_EQ(s->frames_emitted(), 0u);
    std::vector<float> again;
    ASSERT_TRUE(s->feed(std::span<const float>(input).first(1763 * 2), again).has_value());
    EXPECT_TRUE(again.empty());
    ASSERT_TRUE(s->feed(std::span<const float>(input).subspan(1763 * 2), again).has_value());
    ASSERT_TRUE(s->finish(again).has_value());
    // 20,000 / 1.25 = 16,000, the length of a fresh run; frames left from the first feed would
    // make it longer.
    EXPECT_EQ(again.size() / 2, 16000u);
}

}  // namespace
}  // namespace larkspin::playback
