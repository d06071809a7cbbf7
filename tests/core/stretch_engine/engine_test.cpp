/*
 * Exercises the engine directly: creation limits, latency split, repeatability, the silence bypass
 * and the shape of a flush. Engines hold state from call to call, so each test creates its own and
 * the order of seek, process, flush and reset within a test matters. Sample buffers are
 * interleaved, and frame counts follow from buffer length divided by channel count.
 */
#include "core/stretch_engine/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using larkspin::stretch_engine::Engine;

// Moves the engine out of the creation result, so that a refusal becomes an empty optional the
// tests can check as a bool.
std::optional<Engine> make(std::size_t channels, std::size_t block, std::size_t interval) {
    auto made = Engine::create(channels, block, interval);
    if (!made) return std::nullopt;
    return std::move(*made);
}

// Sample values depend on start + i, so chunks made with consecutive start positions join without
// a phase jump. Channels differ by one radian in the first sine, which makes swapped channels
// visible.
std::vector<float> tone(std::size_t frames, std::size_t channels, std::size_t start = 0) {
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            v[i * channels + c] = 0.4f * std::sin(0.07f * float(start + i) + float(c)) +
                                  0.1f * std::sin(0.9f * float(start + i));
    return v;
}

TEST(StretchEngine, LatenciesSplitTheBlock) {
    for (std::size_t block : {4, 5, 640, 3528, 3530, 3840}) {
        auto e = make(2, block, block / 4);
        ASSERT_TRUE(e) << block;
        EXPECT_EQ(e->output_latency(), block / 2);
        EXPECT_EQ(e->input_latency() + e->output_latency(), block);
    }
}

TEST(StretchEngine, RefusesBadArgumentsWithoutCrashing) {
    EXPECT_FALSE(make(0, 640, 160));
    EXPECT_FALSE(make(1, 0, 0));
    EXPECT_FALSE(make(1, 640, 0));
    EXPECT_FALSE(make(1, 640, 641));

    auto e = make(1, 640, 160);
    ASSERT_TRUE(e);
    // Zero counts are valid.
    e->process({}, {});
    // A trailing partial frame is ignored: two channels, three samples is one frame.
    auto stereo = make(2, 640, 160);
    ASSERT_TRUE(stereo);
    const float input[3] = {0.5f, 0.5f, 0.5f};
    float output[3] = {7.0f, 7.0f, 7.0f};
    // Three samples over two channels make one whole frame, so output[0] and output[1] may change
    // while output[2] must keep its 7.
    stereo->process(input, output);
    EXPECT_EQ(output[2], 7.0f);
}

// Drives an engine through seek, a mix of stretch ratios (including output more
// than twice the input, which randomises the frequency steps), flush and reset.
std::vector<float> run_session(Engine& e, std::size_t channels) {
    std::vector<float> out;
    const auto primer = tone(441, channels);
    e.seek(primer, 1.25);
    struct Call {
        std::size_t in, out;
    };
    // Input continues where the 441-frame primer ended, so the engine sees one unbroken signal
    // across the seek and the calls.
    std::size_t position = 441;
    // 1,000 to 3,000 and 512 to 2,048 exceed the factor of two, 4,096 to 1,024 compresses by four,
    // and the last special cases ask for output without input and supply input without output.
    for (const Call call : {Call{1000, 800}, Call{1000, 3000}, Call{512, 2048}, Call{4096, 1024}, Call{0, 300},
                            Call{700, 0}, Call{2000, 1600}}) {
        const auto input = tone(call.in, channels, position);
        position += call.in;
        std::vector<float> chunk(call.out * channels, -7.0f);
        e.process(input, chunk);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    std::vector<float> tail(200 * channels);
    e.flush(tail);
    out.insert(out.end(), tail.begin(), tail.end());
    e.reset();
    // Processing after the reset puts the state that reset leaves behind into the compared output
    // as well.
    const auto again = tone(900, channels);
    std::vector<float> chunk(1100 * channels);
    e.process(again, chunk);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

TEST(StretchEngine, EqualCallsGiveBitIdenticalOutput) {
    auto a = make(2, 640, 160);
    auto b = make(2, 640, 160);
    ASSERT_TRUE(a && b);
    // The first session finishes before the second starts, so random steps drawn from state shared
    // between engines would make the outputs differ.
    const auto first = run_session(*a, 2);
    const auto second = run_session(*b, 2);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // Two silent outputs, or two with the same NaN bits, would also compare equal, so the content
    // is checked too.
    bool finite = true, audible = false;
    for (float v : first) {
        finite = finite && std::isfinite(v);
        audible = audible || std::fabs(v) > 0.05f;
    }
    EXPECT_TRUE(finite);
    EXPECT_TRUE(audible);
}

TEST(StretchEngine, LongSilenceIsBypassedUntilSoundReturns) {
    constexpr std::size_t block = 640;
    auto e = make(2, block, 160);
    ASSERT_TRUE(e);
    // 2B silent frames arm the bypass; nothing is bypassed yet.
    std::vector<float> zeros(2 * block * 2, 0.0f), out(2 * block * 2);
    e->process(zeros, out);

    // Below the energy gate but not zero: copied cyclically to the output.
    const float quiet[6] = {1e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f, 6e-9f};
    std::vector<float> copied(7 * 2, 1.0f);
    e->process(quiet, copied);
    // Three input frames fill seven output frames in the order 0, 1, 2, 0, 1, 2, 0; output frame
    // 5, for instance, repeats input frame 2.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(copied[2 * i], quiet[2 * (i % 3)]) << i;
        EXPECT_EQ(copied[2 * i + 1], quiet[2 * (i % 3) + 1]) << i;
    }
    std::vector<float> none(5 * 2, 1.0f);
    // With no input there is nothing to repeat, so the ones in the buffer must be overwritten with
    // zeros.
    e->process({}, none);
    for (float v : none) EXPECT_EQ(v, 0.0f);

    // Sound ends the bypass: the output is no longer a copy of the input.
    const auto loud = tone(2000, 2);
    std::vector<float> resumed(2000 * 2);
    e->process(loud, resumed);
    EXPECT_NE(std::memcmp(resumed.data(), loud.data(), resumed.size() * sizeof(float)), 0);
    float peak = 0.0f;
    // The peak is taken from frame 1,000 on, which leaves out the 640 frames of combined latency
    // after the sound returns.
    for (std::size_t i = 1000 * 2; i < resumed.size(); ++i) peak = std::max(peak, std::fabs(resumed[i]));
    EXPECT_GT(peak, 0.2f);
}

TEST(StretchEngine, FlushFoldsTheTailOntoAShortRequest) {
    constexpr std::size_t block = 640;
    auto full = make(1, block, 160);
    auto half = make(1, block, 160);
    ASSERT_TRUE(full && half);
    const auto input = tone(3000, 1);
    // Both engines get identical calls, so their pending tails match and the two flushes below can
    // be compared sample by sample.
    for (Engine* e : {&*full, &*half}) {
        std::vector<float> out(3000);
        e->process(input, out);
    }
    // n_out >= B writes frames 0 .. B-1 only.
    std::vector<float> whole(block + 10, 9.0f);
    full->flush(whole);
    for (std::size_t i = block; i < block + 10; ++i) EXPECT_EQ(whole[i], 9.0f);

    // n_out = B/2: frame j loses the mirrored sample B-1-j.
    std::vector<float> folded(block / 2);
    half->flush(folded);
    // With B = 640, folded[0] is whole[0] - whole[639] and folded[319] is whole[319] - whole[320].
    for (std::size_t j = 0; j < block / 2; ++j) ASSERT_EQ(folded[j], whole[j] - whole[block - 1 - j]) << j;
}

}  // namespace
