// The stereo stage, the spectrum push and the DoP packer run for every block on
// the decoder or output thread: once built, none of them may allocate per block
// (the spectrum allocates only the payload of a frame it emits). Counted with a
// replaced global operator new in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/audio/exclusive/dop_pack.hpp"
#include "core/audio/exclusive/ring_feed.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"
#include "core/audio/spectrum.hpp"
#include "core/audio/stereo.hpp"
#include "support/allocation_counter.hpp"


namespace larkspin {
namespace {

using channels::ChannelPos;

TEST(RealtimePathAllocation, StereoStageWithRampsAndMono) {
    const channels::Layout l51 = {ChannelPos::FrontLeft, ChannelPos::FrontRight, ChannelPos::FrontCentre,
                                  ChannelPos::Lfe,       ChannelPos::RearLeft,   ChannelPos::RearRight};
    stereo::StereoState state = stereo::make_state(l51);
    std::vector<float> block(6 * 512, 0.25F);
    const std::size_t before = test::allocations();
    for (int i = 0; i < 20; ++i) {
        const stereo::Settings s{(i * 37) % 201 - 100, (i * 53) % 201};
        stereo::apply(state, block, block.size(), s, i % 3 == 0, i % 2 == 0 ? 2 : 6);
    }
    EXPECT_EQ(test::allocations(), before);
}

TEST(RealtimePathAllocation, SpectrumPushWithoutEmission) {
    audio::PlaybackState engine;
    engine.visualizer.store(true);
    audio::LiveSpectrum spectrum;
    const audio::SpectrumEmit nobody;  // analysis runs; no payload is built
    std::vector<float> block(2 * 480, 0.1F);
    for (std::size_t i = 0; i < block.size(); i += 7) block[i] = -0.3F;
    const std::size_t before = test::allocations();
    for (int i = 0; i < 200; ++i) spectrum.push_block(block, 2, 48000.0F, 9600, engine, nobody);
    EXPECT_EQ(test::allocations(), before);
    EXPECT_GT(spectrum.reference(), 0.0F);
}

TEST(RealtimePathAllocation, DopPackingAndIdleFill) {
    auto [producer, consumer] = audio::make_ring(4096);
    exclusive::RingFeed feed(std::move(consumer), std::make_shared<audio::PlaybackState>());
    std::vector<float> words(1000);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = std::bit_cast<float>(static_cast<std::uint32_t>(i));
    std::vector<std::uint8_t> buffer(2 * 256 * 4);
    std::uint64_t counter = 0;
    const std::size_t before = test::allocations();
    for (int i = 0; i < 10; ++i) {
        producer.push(words);
        (void)exclusive::dop_pack::pack(i % 2 == 0, 2, 256, feed, counter, buffer);
        exclusive::dop_pack::fill_idle(true, buffer, 2, 0, 256, counter);
    }
    EXPECT_EQ(test::allocations(), before);
}

}  // namespace
}  // namespace larkspin
