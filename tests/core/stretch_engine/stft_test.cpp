/*
 * Tests the transform layer under the engine from the bottom up: transform size, window, modified
 * real FFT, and then the Stft that joins them. The FFT is compared with a slow direct sum in
 * double precision, and the Stft with the signal that was fed in. The last property depends on the
 * earlier ones, since overlap-add only returns the input if the window squares sum to one and the
 * inverse undoes the forward transform up to a known factor.
 */
#include "core/stretch_engine/stft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/stretch_engine/modified_real_fft.hpp"
#include "core/stretch_engine/window.hpp"

namespace larkspin::stretch_engine {
namespace {

TEST(TransformSize, EngineBlocksGetFastSizes) {
    struct Case {
        std::size_t block, n;
    };
    // Blocks of 80 ms at 8, 16, 22.05, 32, 44.1, 48, 96 and 192 kHz, and the
    // smallest block.
    const Case cases[] = {{640, 640},     {1280, 1280},   {1764, 2048}, {2560, 2560}, {3528, 4096},
                          {3840, 4096},   {7680, 8192},   {15360, 16384}, {4, 4},      {1536, 1536}};
    // Each expected size is at least the block and is a power of two times 1, 3 or 5. 3,840 is 15
    // x 256, so it moves up to 4,096, while 640 = 5 x 128 stays.
    for (const auto& c : cases) EXPECT_EQ(transform_size(c.block), c.n) << c.block;
}

TEST(KaiserWindow, SquaresOfEveryResidueClassSumToOne) {
    struct Case {
        std::size_t block, interval;
    };
    // 3,530 / 882 is a block not divisible by 4, so B / H lies slightly above 4.
    for (const Case c : {Case{3528, 882}, Case{3530, 882}, Case{640, 160}, Case{4, 1}}) {
        // A window applied both before the forward and after the inverse transform weights each
        // sample by its square, so overlapping blocks have unit gain only if the squares at
        // spacing H sum to one. For 3,530 / 882, residues 0 and 1 collect five samples and the
        // others four.
        const auto w = kaiser_window(c.block, c.interval);
        ASSERT_EQ(w.size(), c.block);
        for (std::size_t j = 0; j < c.interval; ++j) {
            double sum = 0.0;
            for (std::size_t n = j; n < c.block; n += c.interval) sum += double(w[n]) * double(w[n]);
            ASSERT_NEAR(sum, 1.0, 1e-6) << c.block << " residue " << j;
        }
        // Symmetric and peaked in the middle.
        EXPECT_FLOAT_EQ(w.front(), w.back());
        EXPECT_GT(w[c.block / 2], w.front());
    }
}

// X[k] = sum_m t[m] exp(-2 pi i (k + 1/2) m / N), in double precision.
std::vector<std::complex<double>> direct_forward(const std::vector<float>& t) {
    const std::size_t n = t.size();
    std::vector<std::complex<double>> x(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        for (std::size_t m = 0; m < n; ++m)
            x[k] += double(t[m]) *
                    std::polar(1.0, -2.0 * std::numbers::pi * (double(k) + 0.5) * double(m) / double(n));
    return x;
}

TEST(ModifiedRealFft, MatchesTheDirectSumAndInvertsToNTimesTheInput) {
    for (std::size_t n : {4u, 640u, 1536u, 4096u}) {
        SCOPED_TRACE(n);
        auto fft = ModifiedRealFft::create(n);
        ASSERT_TRUE(fft.has_value()) << fft.error();
        std::vector<float> t(n);
        for (std::size_t i = 0; i < n; ++i) t[i] = std::sin(0.37f * float(i)) + 0.25f * std::cos(1.9f * float(i));
        std::vector<Complex> bands(n / 2);
        fft->forward(t, bands);

        const auto expected = direct_forward(t);
        double scale = 0.0;
        for (const auto& v : expected) scale = std::max(scale, std::abs(v));
        for (std::size_t k = 0; k < n / 2; ++k) {
            // The tolerance follows the largest band, because single-precision rounding error
            // grows with the size of the sums; the constant part covers bands near zero.
            ASSERT_NEAR(bands[k].re, expected[k].real(), 1e-5 * scale + 1e-4) << k;
            ASSERT_NEAR(bands[k].im, expected[k].imag(), 1e-5 * scale + 1e-4) << k;
        }

        std::vector<float> back(n);
        fft->inverse(bands, back);
        // The inverse does not normalise, so its caller has to divide by N.
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(back[i] / float(n), t[i], 1e-4f) << i;
    }
}

TEST(ModifiedRealFft, CosineAtAHalfBinFillsOneBand) {
    constexpr std::size_t n = 4096, band = 100;
    auto fft = ModifiedRealFft::create(n);
    ASSERT_TRUE(fft.has_value());
    std::vector<float> t(n);
    // 100.5 cycles per transform lies exactly on band 100, where the sum reaches N / 2 = 2,048. It
    // is orthogonal to every other band, so no leakage appears even without a window.
    for (std::size_t m = 0; m < n; ++m)
        t[m] = float(std::cos(2.0 * std::numbers::pi * (double(band) + 0.5) * double(m) / double(n)));
    std::vector<Complex> bands(n / 2);
    fft->forward(t, bands);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const float magnitude = std::sqrt(norm(bands[k]));
        if (k == band) {
            EXPECT_NEAR(magnitude, n / 2.0f, 0.2f);
        } else {
            ASSERT_LT(magnitude, 0.2f) << k;
        }
    }
}

TEST(ModifiedRealFft, RejectsSizesThatAreNotMultiplesOfFour) {
    EXPECT_FALSE(ModifiedRealFft::create(0).has_value());
    // 6 is even but not a multiple of four; 0 is one, yet it is refused as well.
    EXPECT_FALSE(ModifiedRealFft::create(6).has_value());
}

TEST(Stft, ResetLeavesSilentOutputAndTheDocumentedPositions) {
    auto stft = Stft::configure(2, 3528, 883, 882);
    ASSERT_TRUE(stft.has_value()) << stft.error();
    EXPECT_EQ(stft->fft_size(), 4096u);
    EXPECT_EQ(stft->bands(), 2048u);
    EXPECT_EQ(stft->input_length(), 3528u + 883u);
    EXPECT_EQ(stft->input_latency() + stft->output_latency(), 3528u);
    EXPECT_EQ(stft->input_pos(), 3528u);
    EXPECT_EQ(stft->output_pos(), 882u);
    // Filled with ones, so the zeros checked below must have been written by read_output.
    std::vector<float> out(3528, 1.0f);
    stft->read_output(1, 0, out);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(Stft, OverlapAddReconstructsASteadySignalAtUnitGain) {
    constexpr std::size_t block = 3528, hop = 882, blocks = 24;
    auto stft = Stft::configure(1, block, hop + 1, hop);
    ASSERT_TRUE(stft.has_value());
    auto signal = [](std::size_t i) { return 0.5f * std::sin(0.05f * float(i)) + 0.2f * std::sin(0.31f * float(i)); };

    // The history starts with B zeros before sample 0 (input_pos = B after reset).
    std::size_t written = 0;
    std::vector<float> chunk(hop), out(hop);
    double worst = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < hop; ++i) chunk[i] = signal(written + i);
        stft->write_input(0, chunk);
        stft->advance_input(hop);
        written += hop;
        // The bands go from analysis to synthesis unchanged, so any difference from the input
        // comes from the windowing, the transform or the overlap.
        stft->analyse(0, 0);
        stft->synthesise(0);
        // The read comes before move_output, while the oldest hop is still at offset 0; later
        // blocks start a hop further on and add nothing more to it.
        stft->read_output(0, 0, out);
        stft->move_output(hop);
        // The synthesised block starts B samples before the newest input.
        if (b >= 8) {
            // At b = 8, written is 9 x 882 = 7,938 and the comparison starts at sample 4,410, well
            // clear of the zeros before the signal.
            const std::size_t first = written - block;
            for (std::size_t i = 0; i < hop; ++i)
                worst = std::max(worst, std::fabs(double(out[i]) - double(signal(first + i))));
        }
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(Stft, ConfigureRejectsImpossibleSizes) {
    EXPECT_FALSE(Stft::configure(0, 640, 161, 160).has_value());
    EXPECT_FALSE(Stft::configure(1, 640, 161, 0).has_value());
    EXPECT_FALSE(Stft::configure(1, 640, 642, 641).has_value());
}

}  // namespace
}  // namespace larkspin::stretch_engine
