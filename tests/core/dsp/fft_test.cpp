/*
 * Checks Fft against signals whose spectrum is known in closed form: a cosine, a complex tone and
 * an impulse. A test creates an object for one length and domain, writes through its signal view,
 * calls forward and reads the spectrum view; inverse then overwrites the signal. Other tests cover
 * a zero length, moving an object, and creating and destroying plans on several threads.
 */
#include "core/dsp/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace larkspin::dsp {
namespace {

float test_signal(std::size_t i) { return std::sin(0.37f * float(i)) + 0.25f * std::cos(1.9f * float(i) + 0.3f); }

TEST(Fft, RealRoundTripScalesBySize) {
    // Neither direction scales, so forward then inverse multiplies each sample by n and the check
    // divides it out. For the odd length 7, n / 2 + 1 rounds down to 4 bins; 88202 = 2 * 44101 is
    // far from a power of two.
    for (std::size_t n : {1u, 2u, 7u, 1176u, 1280u, 4096u, 88202u}) {
        SCOPED_TRACE(n);
        auto fft = Fft::create(n, Fft::Domain::Real);
        ASSERT_TRUE(fft.has_value()) << fft.error();
        ASSERT_EQ(fft->real_signal().size(), n);
        ASSERT_EQ(fft->spectrum().size(), n / 2 + 1);
        EXPECT_TRUE(fft->complex_signal().empty());
        std::vector<float> input(n);
        for (std::size_t i = 0; i < n; ++i) input[i] = fft->real_signal()[i] = test_signal(i);
        fft->forward();
        fft->inverse();
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(fft->real_signal()[i] / float(n), input[i], 2e-5f) << i;
    }
}

TEST(Fft, RealForwardFindsTheBinOfACosine) {
    // Exactly 49 cycles of 24 samples fit in 1176, so nothing leaks into other bins. A real cosine
    // splits evenly between bin 49 and its mirror, which the half spectrum leaves out, hence n / 2
    // = 588.
    constexpr std::size_t n = 1176, bin = 49;
    auto fft = Fft::create(n, Fft::Domain::Real);
    ASSERT_TRUE(fft.has_value());
    auto signal = fft->real_signal();
    for (std::size_t i = 0; i < n; ++i)
        signal[i] = float(std::cos(2.0 * std::numbers::pi * double(bin * i) / double(n)));
    fft->forward();
    const auto spectrum = fft->spectrum();
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        EXPECT_NEAR(std::abs(spectrum[k]), k == bin ? n / 2.0 : 0.0, 2e-3) << k;
    // The forward transform leaves its input alone.
    EXPECT_NEAR(signal[1], std::cos(2.0 * std::numbers::pi * bin / n), 1e-6);
}

TEST(Fft, ComplexTransformsBothWays) {
    constexpr std::size_t n = 960;  // 2^6 * 3 * 5
    auto fft = Fft::create(n, Fft::Domain::Complex);
    ASSERT_TRUE(fft.has_value());
    ASSERT_EQ(fft->spectrum().size(), n);
    EXPECT_TRUE(fft->real_signal().empty());
    // e^{+i 2 pi 5 t / n} is a single forward bin at 5.
    auto signal = fft->complex_signal();
    for (std::size_t i = 0; i < n; ++i) signal[i] = std::polar(1.0f, float(2.0 * std::numbers::pi * 5.0 * i / n));
    fft->forward();
    for (std::size_t k = 0; k < n; ++k) ASSERT_NEAR(std::abs(fft->spectrum()[k]), k == 5 ? n : 0.0, 5e-3) << k;
    // signal was taken before both transforms, so reading it below relies on inverse writing into
    // the same buffer.
    fft->inverse();
    for (std::size_t i = 0; i < n; ++i) {
        const auto expected = std::polar(1.0f, float(2.0 * std::numbers::pi * 5.0 * i / n));
        ASSERT_NEAR(std::abs(signal[i] / float(n) - expected), 0.0, 1e-5) << i;
    }
}

TEST(Fft, RepeatedRunsAreBitIdentical) {
    // Each call builds its own Fft, so exact equality also demands that planning the same length
    // twice leads to the same arithmetic.
    auto run = [] {
        auto fft = Fft::create(1280, Fft::Domain::Real);
        for (std::size_t i = 0; i < 1280; ++i) fft->real_signal()[i] = test_signal(i);
        fft->forward();
        return std::vector<std::complex<float>>(fft->spectrum().begin(), fft->spectrum().end());
    };
    EXPECT_EQ(run(), run());
}

TEST(Fft, RejectsEmptyLength) {
    const auto fft = Fft::create(0, Fft::Domain::Real);
    ASSERT_FALSE(fft.has_value());
    EXPECT_NE(fft.error().find("fft"), std::string::npos);
}

TEST(Fft, MovedObjectKeepsItsPlans) {
    auto made = Fft::create(64, Fft::Domain::Real);
    ASSERT_TRUE(made.has_value());
    // Only sample 0 is written afterwards, so exact ones in all 33 bins also need a buffer that
    // create has zeroed and that the move carries along with its plan.
    Fft fft = std::move(*made);
    fft.real_signal()[0] = 1.0f;
    fft.forward();
    for (const auto& bin : fft.spectrum()) EXPECT_EQ(bin, std::complex<float>(1.0f, 0.0f));
    EXPECT_EQ(made->size(), 0u);
    EXPECT_TRUE(made->spectrum().empty());
}

// Plans made and destroyed on many threads at once: FFTW's planner would corrupt
// its state without the shared lock.
TEST(Fft, PlansOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 40; ++round) {
                // Thread 0 plans lengths 200 to 239 and thread 1 230 to 269, so neighbours share
                // ten lengths. Odd rounds give odd lengths, which makes the real transforms odd
                // and the complex ones even.
                const std::size_t n = 200 + 30 * std::size_t(t) + std::size_t(round);
                auto fft = Fft::create(n, round % 2 ? Fft::Domain::Real : Fft::Domain::Complex);
                if (!fft) {
                    ++failures[t];
                    continue;
                }
                // An impulse has a flat spectrum (prime lengths round slightly).
                if (fft->domain() == Fft::Domain::Real)
                    fft->real_signal()[0] = 1.0f;
                else
                    fft->complex_signal()[0] = 1.0f;
                fft->forward();
                for (const auto& bin : fft->spectrum())
                    if (std::abs(bin - std::complex<float>(1.0f, 0.0f)) > 1e-5f) {
                        // Each thread touches only its own element, and the vector is read after
                        // the joins, so the counts need no lock.
                        ++failures[t];
                        break;
                    }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace larkspin::dsp
