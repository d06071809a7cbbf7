// The equaliser and the test tone run on the real-time path: once the equaliser
// has met its channel count, no block may allocate. Counted with a replaced global
// operator new in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/audio/dsp/equalizer.hpp"
#include "core/audio/dsp/test_tone.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace larkspin {
namespace {

TEST(RealtimeAllocation, EqualizerBlocksAndRedesignsAllocateNothing) {
    eq::EqBlock block;
    for (std::size_t i = 0; i < eq::kBandCount; ++i) block.eq_bands[i].store(std::int16_t(20 * i - 50));
    block.eq_enabled.store(1);
    block.eq_changed.store(1);
    eq::Equalizer equalizer;  // takes room for 7.1 up front
    std::vector<float> buf(512 * 8, 0.1f);

    const std::size_t before = g_allocations.load();
    for (std::size_t channels : {2u, 8u, 1u, 6u}) {
        block.eq_changed.store(1);
        equalizer.process(buf, channels, 48000.0f, block);
        equalizer.process(buf, channels, 44100.0f, block);
    }
    EXPECT_EQ(g_allocations.load(), before);
}

TEST(RealtimeAllocation, TestToneRenderAllocatesNothing) {
    const tone::TestTone t{.segments = {{{0}, 1000.0, 0}, {{1}, 1000.0, 1}}, .channels = 2};
    std::vector<float> buf(2 * 480);
    const std::size_t before = g_allocations.load();
    std::uint64_t pos = 0;
    while (std::size_t n = t.render(buf, pos, 48000)) pos += n;
    EXPECT_EQ(g_allocations.load(), before);
    EXPECT_EQ(pos, t.total_frames(48000));
}

}  // namespace
}  // namespace larkspin
