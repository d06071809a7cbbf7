/*
 * Checks the free-function interface to the stretch engine at its edges and against the engine
 * itself. Handles come from stretch_create and are owned by a unique_ptr whose deleter calls
 * stretch_destroy, so a failed assertion still frees the engine. One test covers which arguments
 * create accepts, one covers calls that must answer false, and the last runs the same calls
 * through a handle and a directly created engine and compares the results.
 */
#include "core/stretch_engine/c_interface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/stretch_engine/engine.hpp"

namespace c_interface_test {

namespace se = larkspin::stretch_engine;

struct Destroy {
    void operator()(se::StretchEngine* e) const noexcept { se::stretch_destroy(e); }
};
using Handle = std::unique_ptr<se::StretchEngine, Destroy>;

std::vector<float> tone(std::size_t frames, std::size_t channels) {
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.4f * std::sin(0.05f * float(i));
    return v;
}

TEST(StretchEngineInterface, CreatesOnlyWhatTheEngineCanBuildAndSplitsTheBlock) {
    struct Case {
        std::int32_t channels, block, interval;
        bool built;
    };
    for (const Case c : {Case{2, 3528, 882, true}, Case{1, 5, 1, true}, Case{0, 640, 160, false},
                         Case{-1, 640, 160, false}, Case{1, 640, 0, false}, Case{1, 640, 641, false},
                         Case{1, -640, 160, false}}) {
        // A refused case must yield a null handle; block 5 is accepted and splits unevenly, with 5
        // / 2 = 2 frames of output latency and 3 of input latency.
        Handle e(se::stretch_create(c.channels, c.block, c.interval));
        ASSERT_EQ(e != nullptr, c.built) << c.channels << " " << c.block << " " << c.interval;
        if (!e) continue;
        EXPECT_EQ(se::stretch_output_latency(e.get()), c.block / 2);
        EXPECT_EQ(se::stretch_input_latency(e.get()) + se::stretch_output_latency(e.get()), c.block);
    }
    // unique_ptr skips its deleter for a null pointer, so null has to be passed to stretch_destroy
    // by hand here.
    se::stretch_destroy(nullptr);
}

TEST(StretchEngineInterface, OperationsAnswerFalseForNoEngineOrCountsBeyond32Bits) {
    float buffer[4] = {};
    EXPECT_FALSE(se::stretch_process(nullptr, buffer, 1, buffer, 1));
    EXPECT_FALSE(se::stretch_seek(nullptr, buffer, 1, 1.0));
    EXPECT_FALSE(se::stretch_flush(nullptr, buffer, 1));
    EXPECT_FALSE(se::stretch_reset(nullptr));

    Handle e(se::stretch_create(1, 640, 160));
    ASSERT_TRUE(e);
    // The low 32 bits of 2^32 are all zero, so a count narrowed before its range check would look
    // like a valid 0. The buffer holds 4 floats, so the refusal must also come before any sample
    // is read.
    const std::int64_t too_many = std::int64_t{1} << 32;
    EXPECT_FALSE(se::stretch_process(e.get(), buffer, too_many, buffer, 1));
    EXPECT_FALSE(se::stretch_process(e.get(), buffer, 1, buffer, -1));
    EXPECT_FALSE(se::stretch_seek(e.get(), buffer, too_many, 1.0));
    EXPECT_FALSE(se::stretch_flush(e.get(), buffer, -1));
    // Zero counts are valid.
    EXPECT_TRUE(se::stretch_process(e.get(), nullptr, 0, nullptr, 0));
    EXPECT_TRUE(se::stretch_reset(e.get()));
}

// The interface passes every call through unchanged: the same calls on the
// engine itself give the same bits.
TEST(StretchEngineInterface, GivesTheEnginesOwnOutput) {
    constexpr std::size_t channels = 2, block = 640, interval = 160;
    Handle handle(se::stretch_create(channels, block, interval));
    auto direct = se::Engine::create(channels, block, interval);
    ASSERT_TRUE(handle && direct);

    const auto primer = tone(500, channels);
    ASSERT_TRUE(se::stretch_seek(handle.get(), primer.data(), 500, 1.25));
    direct->seek(primer, 1.25);
    const auto input = tone(1000, channels);
    // 1,000 frames in for 800 out is a ratio of 1.25, the same rate given to the seek above.
    std::vector<float> a(800 * channels), b(800 * channels);
    ASSERT_TRUE(se::stretch_process(handle.get(), input.data(), 1000, a.data(), 800));
    direct->process(input, b);
    std::vector<float> tail_a(block * channels), tail_b(block * channels);
    ASSERT_TRUE(se::stretch_flush(handle.get(), tail_a.data(), block));
    direct->flush(tail_b);
    a.insert(a.end(), tail_a.begin(), tail_a.end());
    b.insert(b.end(), tail_b.begin(), tail_b.end());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace c_interface_test
