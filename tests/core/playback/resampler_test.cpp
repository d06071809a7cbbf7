/*
 * Drives Resampler with synthetic PCM and checks frame counts, delay, signal quality, reset and
 * refusals at create. Most tests take a converter from make, push interleaved samples through feed
 * in pieces, then call flush to bring out the delayed tail. One rule for the output length recurs:
 * input frames scaled by the rate ratio and rounded, plus the converter's delay once. The rate
 * table is shared, so a new row must suit the count tests as well as the step test.
 */
#include "core/playback/resampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace larkspin::playback {
namespace {

constexpr std::uint64_t kChunk = Resampler::kChunkFrames;

// The rates must differ, because create answers equal rates with an empty optional, and this
// helper moves the converter out of that optional. It returns a value, so it has to use EXPECT:
// ASSERT works only in functions returning void.
Resampler make(std::uint32_t in, std::uint32_t out, std::uint64_t channels) {
    auto created = Resampler::create(in, out, channels);
    EXPECT_TRUE(created.has_value()) << created.error();
    EXPECT_TRUE(created->has_value());
    return std::move(**created);
}

// Nearest whole frame, halves upwards.
std::uint64_t expected_frames(std::uint64_t frames, std::uint32_t in, std::uint32_t out) {
    // Adding half the divisor before the integer division does the rounding. For 1000 frames from
    // 44100 to 48000 that is 96,044,100 / 88,200 = 1088.9, cut to 1088, the nearest whole to
    // 1088.4.
    return (frames * out * 2 + in) / (2 * std::uint64_t{in});
}

// Only channel 0 carries the tone. The other channels stay at zero, which lets a stereo test
// notice samples leaking across.
std::vector<float> sine(std::size_t frames, std::size_t channels, double hz, double rate, float amplitude) {
    std::vector<float> s(frames * channels, 0.0f);
    for (std::size_t f = 0; f < frames; ++f)
        s[f * channels] = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(f) / rate));
    return s;
}

// Feeds `samples` in uneven pieces, as decoded packets arrive.
void feed(Resampler& r, const std::vector<float>& samples, std::vector<float>& out, std::size_t piece_frames) {
    // Pieces are counted in frames and scaled by the channel count, so no call splits a frame. The
    // last piece may be shorter.
    const std::size_t piece = piece_frames * r.channels();
    for (std::size_t pos = 0; pos < samples.size(); pos += piece) {
        const std::size_t n = std::min(piece, samples.size() - pos);
        // A failed ASSERT here returns from feed only; the calling test carries on.
        ASSERT_TRUE(r.process(std::span(samples).subspan(pos, n), out).has_value());
    }
}

struct RateCase {
    std::uint32_t in, out;
    std::uint64_t transform_in, transform_out, delay;
};

// The transform lengths are multiples of the reduced rate ratio: 44100:48000 reduces to 147:160,
// and four times that gives 588 and 640. The delay is half the output transform, rounded down, as
// in 48001 / 2 = 24000, where the rates share no factor and the ratio cannot shrink.
const RateCase kRates[] = {
    {44100, 48000, 588, 640, 320},  {48000, 44100, 640, 588, 294},  {22050, 48000, 588, 1280, 640},
    {96000, 44100, 640, 294, 147},  {55125, 48000, 588, 512, 256},  {44100, 48001, 44100, 48001, 24000},
    {8000, 192000, 512, 12288, 6144},
};

TEST(Resampler, TransformLengthsAndDelay) {
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        const Resampler r = make(c.in, c.out, 2);
        EXPECT_EQ(r.transform_input_frames(), c.transform_in);
        EXPECT_EQ(r.transform_output_frames(), c.transform_out);
        EXPECT_EQ(r.delay_frames(), c.delay);
        EXPECT_EQ(r.channels(), 2u);
        EXPECT_EQ(r.input_frames(), 0u);
        EXPECT_EQ(r.output_frames(), 0u);
    }
}

TEST(Resampler, CountsChunksFlushAndSecondFlush) {
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        Resampler r = make(c.in, c.out, 2);
        const std::size_t frames = 10'000;
        std::vector<float> out = {7.0f, 7.0f};  // earlier contents stay untouched
        feed(r, sine(frames, 2, 440.0, c.in, 0.5f), out, 777);
        // Only whole chunks are converted, and each yields whole transform blocks.
        const std::uint64_t converted = (frames / kChunk) * kChunk;
        // Dividing before multiplying drops a partial transform block. With 44100 to 48001 the
        // 10,000 frames never fill one 44100-frame block, so nothing comes out before the flush.
        const std::uint64_t made = converted / c.transform_in * c.transform_out;
        EXPECT_EQ(r.input_frames(), frames);
        EXPECT_EQ(r.output_frames(), made);
        ASSERT_EQ(out.size(), 2 + made * 2);

        ASSERT_TRUE(r.flush(out).has_value());
        // The flush brings the running total to the exact length, whatever was already delivered.
        // For 44100 to 48000 that is 10,884 + 320 = 11,204 frames.
        const std::uint64_t total = expected_frames(frames, c.in, c.out) + c.delay;
        EXPECT_EQ(r.output_frames(), total);
        EXPECT_EQ(out.size(), 2 + total * 2);
        EXPECT_EQ(out[0], 7.0f);
        EXPECT_GT(r.input_frames(), frames);  // the silence counts as input

        // A second flush accounts for the first one's silence and adds more.
        const std::uint64_t input_now = r.input_frames();
        ASSERT_TRUE(r.flush(out).has_value());
        // The total is worked out afresh from all input so far, the first flush's silence
        // included, so the delay is added once and not once per flush.
        const std::uint64_t total2 = expected_frames(input_now, c.in, c.out) + c.delay;
        EXPECT_EQ(r.output_frames(), total2);
        EXPECT_EQ(out.size(), 2 + total2 * 2);
    }
}

TEST(Resampler, ShortInputWaitsForTheFlush) {
    Resampler r = make(44100, 48000, 1);
    std::vector<float> out;
    ASSERT_TRUE(r.flush(out).has_value());  // nothing received: nothing happens
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(r.input_frames(), 0u);

    // 1000 frames would fill a 588-frame transform, but conversion waits for a whole chunk, so the
    // output stays empty.
    feed(r, std::vector<float>(1000, 0.25f), out, 1000);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(r.flush(out).has_value());
    EXPECT_EQ(out.size(), 1088u + 320u);  // 1000 x 48000 / 44100 = 1088.4
}

// The flush pushes silence through and cuts exactly: its output is the prefix of
// what real trailing silence would have given, the constant reaches all the way
// into it, and what it cuts off is silence.
TEST(Resampler, FlushKeepsAllRealInputAndCutsOnlySilence) {
    for (const RateCase& c : kRates) {
        // This leaves out 44100 to 48001: the padded input of 39,000 frames would not fill one
        // 44100-frame transform, and the reference would be empty.
        if (c.transform_in > 1000) continue;
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        const std::size_t frames = 9'000;
        // Scaled by the rate ratio because ringing spreads over more output frames when
        // upsampling: 960 frames for 8000 to 192000, while the smaller ratios use the floor of
        // 200.
        const std::size_t margin = std::max<std::size_t>(200, 40 * c.out / c.in);  // filter ringing

        Resampler flushed = make(c.in, c.out, 1);
        std::vector<float> out;
        feed(flushed, std::vector<float>(frames, 0.5f), out, 1500);
        ASSERT_TRUE(flushed.flush(out).has_value());
        ASSERT_EQ(out.size(), expected_frames(frames, c.in, c.out) + c.delay);

        Resampler padded = make(c.in, c.out, 1);
        std::vector<float> input(frames + 30'000, 0.0f);
        std::fill(input.begin(), input.begin() + frames, 0.5f);
        std::vector<float> reference;
        feed(padded, input, reference, 1500);
        // Must come before the comparison below, which reads as many reference samples as out
        // holds and does not check the reference's length.
        ASSERT_GT(reference.size(), out.size() + margin);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin()));

        // A step rings (decaying as 1 / t) on both sides of its edge.
        const float ringing = 2e-3f;
        // The margin is added to the index, not taken from the limit, because these are unsigned.
        // For 96000 to 44100 the delay is 147 and the margin 200, so a subtraction would wrap;
        // this way the loop just does not run.
        for (std::size_t i = 0; i + margin < c.delay; ++i) ASSERT_NEAR(out[i], 0.0f, ringing) << i;
        for (std::size_t i = c.delay + margin; i + margin < out.size(); ++i) ASSERT_NEAR(out[i], 0.5f, ringing) << i;
        for (std::size_t i = out.size() + margin; i < reference.size(); ++i)
            ASSERT_NEAR(reference[i], 0.0f, ringing) << i;
    }
}

TEST(Resampler, ResetForgetsHistoryAndCounters) {
    const auto input = sine(5000, 2, 997.0, 48000, 0.8f);
    Resampler fresh = make(48000, 44100, 2);
    std::vector<float> expected;
    feed(fresh, input, expected, 1024);
    ASSERT_TRUE(fresh.flush(expected).has_value());

    Resampler r = make(48000, 44100, 2);
    std::vector<float> discarded;
    // A different tone, level and piece size, with no flush afterwards, so reset alone has to drop
    // whatever the converter still holds.
    feed(r, sine(3333, 2, 3000.0, 48000, 0.9f), discarded, 500);
    r.reset();
    EXPECT_EQ(r.input_frames(), 0u);
    EXPECT_EQ(r.output_frames(), 0u);
    std::vector<float> out;
    feed(r, input, out, 1024);
    ASSERT_TRUE(r.flush(out).has_value());
    EXPECT_EQ(out, expected);  // bit-identical to a converter that never saw the old input
}

TEST(Resampler, EqualRatesNeedNoResampler) {
    // Two layers tell the outcomes apart: the outer value says that create succeeded, the empty
    // inner one that no conversion is needed.
    const auto same = Resampler::create(48000, 48000, 2);
    ASSERT_TRUE(same.has_value());
    EXPECT_FALSE(same->has_value());
}

TEST(Resampler, RefusesZeroRatesAndChannels) {
    for (auto [in, out, ch] : {std::tuple{0u, 48000u, 2u}, {44100u, 0u, 2u}, {44100u, 48000u, 0u}}) {
        const auto r = Resampler::create(in, out, ch);
        ASSERT_FALSE(r.has_value());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the message is left open.
        EXPECT_EQ(r.error().rfind("fft converter init: ", 0), 0u) << r.error();
    }
    // Coprime rates this large would need transforms of billions of frames.
    const auto huge = Resampler::create(4294967291u, 48000, 2);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().rfind("fft converter init: ", 0), 0u);
}

// Residual of `out` against a sine of `hz` delayed by `delay` frames, over the
// settled middle part, in dB relative to the amplitude.
double residual_db(const std::vector<float>& out, std::size_t channels, std::size_t channel, double hz, double rate,
                   double amplitude, std::size_t delay, std::size_t begin, std::size_t end) {
    double err = 0.0;
    for (std::size_t m = begin; m < end; ++m) {
        // Both indices become double before the subtraction, since an unsigned difference would
        // wrap for frames earlier than the delay.
        const double want = amplitude * std::sin(2.0 * std::numbers::pi * hz * (double(m) - double(delay)) / rate);
        const double d = out[m * channels + channel] - want;
        err += d * d;
    }
    const double rms = std::sqrt(err / double(end - begin));
    // The reference is the RMS of a sine, amplitude / sqrt(2). An error RMS of one ten-thousandth
    // of that gives -80 dB. The range must not be empty, as its length is a divisor.
    return 20.0 * std::log10(rms / (amplitude / std::sqrt(2.0)));
}

struct ToneCase {
    std::uint32_t in, out;
    double hz;
};

TEST(Resampler, PassBandSinesComeOutClean) {
    const ToneCase cases[] = {{44100, 48000, 1000.0}, {44100, 48000, 15000.0}, {44100, 48000, 20000.0}, {48000, 44100, 1000.0},
                              {96000, 44100, 10000.0}, {22050, 48000, 5000.0}, {55125, 48000, 1000.0}};
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " at " << c.hz << " Hz");
        Resampler r = make(c.in, c.out, 2);
        const std::size_t frames = 2 * c.in;
        std::vector<float> out;
        feed(r, sine(frames, 2, c.hz, c.in, 0.5f), out, 4096);
        ASSERT_TRUE(r.flush(out).has_value());
        const std::size_t total = out.size() / 2;
        // Skips 4000 frames at each end, where the tone's abrupt start and stop ring and would
        // swamp the small error being measured.
        const std::size_t begin = r.delay_frames() + 4000, end = total - 4000;
        const double db = residual_db(out, 2, 0, c.hz, c.out, 0.5, r.delay_frames(), begin, end);
        EXPECT_LT(db, -80.0);
        // The silent channel stays silent: no leaking between channels.
        for (std::size_t m = 0; m < total; ++m) ASSERT_EQ(out[m * 2 + 1], 0.0f) << m;
    }
}

TEST(Resampler, AboveTheOutputBandIsRemoved) {
    // Tones between the output's Nyquist frequency and the input's would alias.
    const ToneCase cases[] = {{96000, 44100, 30000.0}, {48000, 44100, 23000.0}, {96000, 44100, 44000.0}};
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " at " << c.hz << " Hz");
        Resampler r = make(c.in, c.out, 1);
        std::vector<float> out;
        feed(r, sine(c.in, 1, c.hz, c.in, 0.5f), out, 4096);
        double peak = 0.0;
        // The first 2000 frames are skipped because the tone's sudden start has energy across the
        // whole band. The limit below means a peak under 0.00005 for an input amplitude of 0.5.
        for (std::size_t m = 2000; m < out.size(); ++m) peak = std::max(peak, double(std::abs(out[m])));
        EXPECT_LT(20.0 * std::log10(peak / 0.5), -80.0);
    }
}

TEST(Resampler, RepeatedRunsAreBitIdentical) {
    const auto input = sine(20'000, 2, 1234.5, 44100, 0.7f);
    // Each run builds its own converter, so equal results cannot come from shared state.
    auto run = [&] {
        Resampler r = make(44100, 48000, 2);
        std::vector<float> out;
        feed(r, input, out, 999);
        EXPECT_TRUE(r.flush(out).has_value());
        return out;
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace larkspin::playback
