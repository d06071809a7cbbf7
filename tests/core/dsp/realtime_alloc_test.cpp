// The equaliser and the test tone run on the real-time path: once the equaliser
// has met its channel count, no block may allocate. Counted with a replaced global
// operator new in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/dsp/equalizer.hpp"
#include "core/dsp/test_tone.hpp"
#include "support/allocation_counter.hpp"


namespace larkspin {
namespace {

TEST(RealtimeAllocation, EqualizerBlocksAndRedesignsAllocateNothing) {
    eq::EqBlock block;
    for (std::size_t i = 0; i < eq::kBandCount; ++i) block.eq_bands[i].store(std::int16_t(20 * i - 50));
    block.eq_enabled.store(1);
    block.eq_changed.store(1);
    eq::Equalizer equalizer;  // takes room for 7.1 up front
    std::vector<float> buf(512 * 8, 0.1f);

    const std::size_t before = test::allocations();
    for (std::size_t channels : {2u, 8u, 1u, 6u}) {
        block.eq_changed.store(1);
        equalizer.process(buf, channels, 48000.0f, block);
        equalizer.process(buf, channels, 44100.0f, block);
    }
    EXPECT_EQ(test::allocations(), before);
}

TEST(RealtimeAllocation, TestToneRenderAllocatesNothing) {
    const tone::TestTonePlan t{.segments = {{{0}, 1000.0, 0}, {{1}, 1000.0, 1}}, .channels = 2};
    std::vector<float> buf(2 * 480);
    const std::size_t before = test::allocations();
    std::uint64_t pos = 0;
    while (std::size_t n = t.render(buf, pos, 48000)) pos += n;
    EXPECT_EQ(test::allocations(), before);
    EXPECT_EQ(pos, t.total_frames(48000));
}

}  // namespace
}  // namespace larkspin
