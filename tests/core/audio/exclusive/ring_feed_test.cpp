/*
 * Runs the exclusive event loop over a fake client and compares the bytes written with what was
 * pushed into the ring. A test fills the producer and sets the shared playback state first, then
 * calls run, which blocks until the wanted number of periods is written. Afterwards the write log,
 * the ring's fill and the sample counter show what the feed consumed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/audio/exclusive/event_loop.hpp"
#include "core/audio/exclusive/ring_feed.hpp"
#include "fake_device.hpp"

namespace larkspin::exclusive {
namespace {

using testing::FakeCaps;
using testing::FakeClient;
using testing::FakeLog;

// The exclusive loop reading the engine's own ring and playback state.
struct SharedRingRig {
    FakeCaps caps;  // 4 frames per period
    FakeLog log;
    std::shared_ptr<audio::PlaybackState> state = std::make_shared<audio::PlaybackState>();
    audio::RingProducer producer;
    std::unique_ptr<RingFeed> feed;
    StopSender stop_sender;
    StopReceiver stop_receiver;

    SharedRingRig() {
        auto [p, c] = audio::make_ring(64);
        producer = std::move(p);
        // The feed takes the ring's consumer end and shares the state, so flags and volume set on
        // the rig reach it without another call.
        feed = std::make_unique<RingFeed>(std::move(c), state);
        std::tie(stop_sender, stop_receiver) = make_stop_channel();
    }

    void run(bool dop, ExclusiveSampleFormat f, std::uint16_t ch, std::size_t periods) {
        // The stop is sent from inside the write hook, so the loop ends by itself on this thread.
        // The hook must be in place before the loop starts, or nothing would end it.
        log.after_write = [this, periods] {
            if (log.writes.size() >= periods) stop_sender.send();
        };
        ExclusiveSession s;
        s.client = std::make_unique<FakeClient>(caps, log);
        s.buffer_frames = caps.buffer_frames;
        s.channels = ch;
        s.dop = dop;
        s.format = f;
        s.bytes_per_frame = ch * bytes_per_sample(f);
        // A failure here returns from run only, not from the calling test.
        ASSERT_FALSE(event_loop::run(std::move(s), *feed, stop_receiver));
    }
};

std::vector<std::int16_t> s16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

TEST(ExclusiveRingFeed, PlaysTheSharedRingWithTheStateVolumeAndCountsIntoTheClock) {
    SharedRingRig rig;
    const std::vector<float> block{0.5F, -0.5F, 0.25F, -0.25F};
    ASSERT_EQ(rig.producer.push(block), 4u);
    rig.state->volume = 0.5F;
    // Full scale is 32768, so 0.5 at volume 0.5 gives 8192 and 0.25 gives 4096. The period holds 8
    // samples; the 4 that pad it with silence are not counted in output_samples.
    rig.run(false, ExclusiveSampleFormat::S16_LE, 2, 1);
    // Exact values pass the dither untouched; the ring ran dry after two frames.
    EXPECT_EQ(s16(rig.log.writes[0]), (std::vector<std::int16_t>{8192, -8192, 4096, -4096, 0, 0, 0, 0}));
    EXPECT_EQ(rig.state->output_samples.load(), 4u);
    EXPECT_EQ(rig.producer.queued(), 0u);
}

TEST(ExclusiveRingFeed, FlushingEmptiesTheRingAndPausingLeavesIt) {
    SharedRingRig paused;
    const std::vector<float> block(10, 0.5F);
    paused.producer.push(block);
    // With both flags set, pausing wins: a period would take 8 samples, yet all 10 are still
    // queued after two.
    paused.state->paused = true;
    paused.state->flushing = true;
    paused.run(false, ExclusiveSampleFormat::F32, 2, 2);
    EXPECT_EQ(paused.producer.queued(), 10u);
    EXPECT_EQ(paused.state->output_samples.load(), 0u);

    SharedRingRig flushing;
    flushing.producer.push(block);
    flushing.state->flushing = true;
    // One period has room for 8 samples, but the flush discards all 10. The device still gets a
    // full period of silence, 4 frames of 2 channels at 4 bytes, and discarded samples do not
    // advance the counter.
    flushing.run(false, ExclusiveSampleFormat::F32, 2, 1);
    EXPECT_EQ(flushing.producer.queued(), 0u);
    EXPECT_EQ(flushing.log.writes[0], std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(flushing.state->output_samples.load(), 0u);
}

TEST(ExclusiveRingFeed, DopWordsCrossTheFloatRingBitForBit) {
    SharedRingRig rig;
    std::vector<float> words;
    // The floats only carry bits here; any arithmetic on them, such as a volume step, would
    // corrupt the words.
    for (std::uint32_t w : {0x1234u, 0xABCDu}) words.push_back(std::bit_cast<float>(w));
    rig.producer.push(words);
    rig.state->volume = 0.1F;  // never applied to DoP
    rig.run(true, ExclusiveSampleFormat::S24_4LE, 2, 1);
    const auto& b = rig.log.writes[0];
    auto word = [&](std::size_t i) {
        return std::uint32_t(b[i * 4]) | std::uint32_t(b[i * 4 + 1]) << 8 | std::uint32_t(b[i * 4 + 2]) << 16 |
               std::uint32_t(b[i * 4 + 3]) << 24;
    };
    // 0x1234 moves up 8 bits to 0x123400 under the DoP marker 0x05. Both words belong to one
    // stereo frame, so they share the marker.
    EXPECT_EQ(word(0), 0x05123400u);
    EXPECT_EQ(word(1), 0x05ABCD00u);
    EXPECT_EQ(rig.state->output_samples.load(), 2u);
}

}  // namespace
}  // namespace larkspin::exclusive
