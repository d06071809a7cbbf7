/*
 * Checks the conversion of one-bit DSD to float PCM at 1/64 of the DSD rate. Headers and bit
 * streams are made in the test and passed to the converter, and its output is compared with a slow
 * bit-by-bit filter, with the level of constant patterns, or with a sine fitted to the result. The
 * converter carries filter history and unfinished bits from call to call, so a test that needs a
 * clean start makes a new one.
 */
#include "core/audio_format/dsd/pcm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/audio_format/dsd/dsd_writer.hpp"

namespace larkspin::dsd {
namespace {

namespace files = test::dsd_files;

// Fills in only what these tests need. The block size stays unset for DSDIFF, and the bit order
// follows the container: least significant bit first for DSF, most significant first for DSDIFF.
DsdHeader header(std::uint8_t channels, bool dsf, std::uint32_t rate = 2'822'400, std::uint32_t block = 4096) {
    DsdHeader h;
    h.channel_count = channels;
    h.sample_rate = rate;
    h.is_dff = !dsf;
    h.lsb_first = dsf;
    if (dsf) h.block_size = block;
    return h;
}

// The converter written out bit by bit, one channel, summing in tap order.
std::vector<float> reference(const std::vector<float>& coefficients, const std::vector<std::uint8_t>& bytes,
                             bool lsb_first) {
    const std::size_t n = coefficients.size();
    std::vector<float> history(n);
    // The history starts as alternating +1 and -1, the fastest pattern a one-bit stream can hold.
    // A low-pass filter turns it into almost nothing, whereas a constant start would put a step at
    // the beginning.
    for (std::size_t j = 0; j < n; ++j) history[j] = j % 2 == 0 ? 1.0f : -1.0f;
    std::size_t write = 0;
    int bits = 0;
    // Outputs dropped while the history still holds starting values. With 100 taps the division
    // gives 1: the output at 64 bits still sees 36 old entries, the next one at 128 bits sees
    // none.
    std::size_t skip = n / 64;
    std::vector<float> out;
    for (std::uint8_t byte : bytes) {
        for (int b = 0; b < 8; ++b) {
            const int bit = lsb_first ? (byte >> b) & 1 : (byte >> (7 - b)) & 1;
            history[write] = bit ? 1.0f : -1.0f;
            // After the step, write points at the oldest entry, so the sum below runs from oldest
            // to newest and coefficient 0 meets the oldest bit.
            write = (write + 1) % n;
            if (++bits == 64) {
                bits = 0;
                float y = 0.0f;
                for (std::size_t i = 0; i < n; ++i) y += coefficients[i] * history[(write + i) % n];
                if (skip > 0) {
                    --skip;
                } else {
                    out.push_back(y);
                }
            }
        }
    }
    return out;
}

TEST(DsdToPcm, TapCountsAndWarmUp) {
    struct Case {
        std::uint32_t requested;
        std::uint32_t taps;
        std::size_t discarded;
    };
    // Requests below 64, including 0, become 64, while 100 stays as it is rather than going to a
    // multiple of 64. The discarded count is taps / 64 rounded down.
    const Case cases[] = {{0, 64, 1}, {32, 64, 1}, {64, 64, 1}, {100, 100, 1}, {256, 256, 4}, {1024, 1024, 16}, {2048, 2048, 32}};
    for (const auto& c : cases) {
        DsdToPcm conv(header(1, false), c.requested);
        EXPECT_EQ(conv.taps(), c.taps);
        ASSERT_EQ(conv.coefficients().size(), c.taps);
        double sum = 0;
        for (float v : conv.coefficients()) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-5) << c.requested;  // unity gain at 0 Hz
        // 40 bytes of one channel make 5 output values, minus the discarded ones.
        std::vector<float> out;
        // The 320 bytes hold 2560 bits, which make 40 values at 64 bits each. With 2048 taps, 32
        // are dropped and 8 remain.
        conv.process(std::vector<std::uint8_t>(40 * 8, 0x69), out);
        EXPECT_EQ(out.size(), 40u - c.discarded) << c.requested;
    }
}

TEST(DsdToPcm, MatchesTheBitByBitFilterForEveryTapCountAndBitOrder) {
    const auto sine = files::sigma_delta_sine(8 * 4000, 1000.0, 0.5, 2'822'400.0);
    for (std::uint32_t taps : {64u, 100u, 256u, 1024u, 2048u}) {
        for (bool dsf : {false, true}) {
            // Reversing the bits of each byte cancels the DSF bit order, so both containers feed
            // the same bit sequence to the filter.
            const auto bytes = dsf ? files::reversed_bits(sine) : sine;
            DsdToPcm conv(header(1, dsf, 2'822'400, 4096), taps);
            std::vector<float> out;
            conv.process(bytes, out);
            const auto expected = reference(conv.coefficients(), bytes, dsf);
            ASSERT_EQ(out.size(), expected.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                // A tolerance instead of equality, because float sums depend on the order of the
                // additions and the converter need not add in tap order.
                ASSERT_NEAR(out[i], expected[i], 2e-5f) << "taps " << taps << " dsf " << dsf << " at " << i;
            }
        }
    }
}

TEST(DsdToPcm, SteadyPatternsSettle) {
    struct Case {
        std::uint8_t byte;
        float level;
    };
    // All ones settle at +1 and all zeros at -1. The other four bytes have four ones and four
    // zeros each, so their average is 0.
    const Case cases[] = {{0xFF, 1.0f}, {0x00, -1.0f}, {0x55, 0.0f}, {0xAA, 0.0f}, {0x69, 0.0f}, {0x96, 0.0f}};
    for (std::uint32_t taps : {0u, 256u, 1024u, 2048u}) {
        for (const auto& c : cases) {
            DsdToPcm conv(header(2, false), taps);
            std::vector<float> out;
            conv.process(std::vector<std::uint8_t>(2 * 8 * 600, c.byte), out);
            ASSERT_EQ(out.size() % 2, 0u);
            // Uses the real tap count, since a request for 0 runs with 64. At 2048 taps this skips
            // 32 frames of two interleaved values.
            const std::size_t settled = 2 * (conv.taps() / 64);  // past the filter's length
            for (std::size_t i = settled; i < out.size(); ++i) {
                ASSERT_NEAR(out[i], c.level, 1e-3f) << int(c.byte) << " taps " << taps << " at " << i;
            }
        }
    }
}

TEST(DsdToPcm, SigmaDeltaSineComesOutAsTheSine) {
    const double rate = 5'644'800.0;
    const auto left = files::sigma_delta_sine(8 * 70'560, 1000.0, 0.5, rate);  // 100 ms
    // A different amplitude from the left channel exposes swapped channels. The minus sign
    // disappears in the fit, which gives only a magnitude.
    const auto right = files::sigma_delta_sine(8 * 70'560, 1000.0, -0.25, rate);
    const auto data = files::dsf_blocks({files::reversed_bits(left), files::reversed_bits(right)}, 4096);
    for (std::uint32_t taps : {0u, 256u, 1024u, 2048u}) {
        DsdToPcm conv(header(2, true, 5'644'800, 4096), taps);
        EXPECT_EQ(conv.output_rate(), 88'200u);
        std::vector<float> out;
        conv.process(data, out);
        const double out_rate = 88'200.0;
        // Fit the 1 kHz sine (with the filter's delay as a phase) on the settled part.
        for (int ch = 0; ch < 2; ++ch) {
            double s = 0, c = 0, energy = 0;
            std::size_t count = 0;
            // Frame 200 lies well past the longest filter, which spans 32 frames. The 100 ms of
            // input make about 8820 frames, so 8000 stays inside the output.
            for (std::size_t f = 200; f < 8000; ++f) {
                const double t = static_cast<double>(f) / out_rate;
                const double v = out[2 * f + ch];
                s += v * std::sin(2 * std::numbers::pi * 1000 * t);
                c += v * std::cos(2 * std::numbers::pi * 1000 * t);
                energy += v * v;
                ++count;
            }
            // Adding the sine and cosine parts by hypot makes the result independent of the
            // filter's delay. The squares of a sine average one half, hence the factor 2.
            const double amplitude = 2 * std::hypot(s, c) / static_cast<double>(count);
            const double rms = std::sqrt(energy / static_cast<double>(count));
            EXPECT_NEAR(amplitude, ch == 0 ? 0.5 : 0.25, 0.01) << "taps " << taps;
            // Almost all energy is the sine: the filter removed the shaped noise.
            EXPECT_NEAR(rms, amplitude / std::sqrt(2.0), 0.01) << "taps " << taps;
        }
    }
}

TEST(DsdToPcm, RepeatRunsAndAnyChunkingAreBitIdentical) {
    const auto sine = files::sigma_delta_sine(8 * 48'000, 1000.0, 0.5, 2'822'400.0);
    const auto data = files::dff_bytes({sine, files::reversed_bits(sine)});
    for (std::uint32_t taps : {256u, 2048u}) {
        DsdToPcm a(header(2, false), taps);
        DsdToPcm b(header(2, false), taps);
        DsdToPcm c(header(2, false), taps);
        std::vector<float> out_a, out_b, out_c;
        a.process(data, out_a);
        b.process(data, out_b);
        // A piece holds 37 bytes or 296 bits per channel: four outputs and 40 bits left over.
        // Those bits must survive until the next call, and process must append to out_c rather
        // than replace it.
        for (std::size_t at = 0; at < data.size(); at += 2 * 37) {  // odd-sized whole-frame pieces
            const std::size_t len = std::min<std::size_t>(2 * 37, data.size() - at);
            c.process(std::span(data).subspan(at, len), out_c);
        }
        ASSERT_EQ(out_a.size(), out_b.size());
        ASSERT_EQ(out_a.size(), out_c.size());
        // Comparing memory is stricter than comparing floats: even 0.0 and -0.0 would differ.
        EXPECT_EQ(std::memcmp(out_a.data(), out_b.data(), out_a.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(out_a.data(), out_c.data(), out_a.size() * sizeof(float)), 0);
    }
}

TEST(DsdToPcm, OutputRates) {
    // Each PCM rate is the DSD rate divided by 64, for example 11289600 / 64 = 176400.
    const std::pair<std::uint32_t, std::uint32_t> rates[] = {
        {2'822'400, 44'100}, {5'644'800, 88'200}, {11'289'600, 176'400}, {22'579'200, 352'800}, {45'158'400, 705'600}};
    for (auto [dsd, pcm] : rates) EXPECT_EQ(DsdToPcm(header(2, true, dsd), 256).output_rate(), pcm);
}

}  // namespace
}  // namespace larkspin::dsd
