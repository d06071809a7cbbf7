#include "core/audio/output/shared_render.hpp"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace larkspin::output {
namespace {

struct RenderFixture : ::testing::Test {
    audio::PlaybackState state;
    std::pair<audio::RingProducer, audio::RingConsumer> ring = audio::make_ring(64);

    void push(std::vector<float> v) { ASSERT_EQ(ring.first.push(v), v.size()); }

    template <class T>
    std::vector<T> render(DeviceSampleFormat f, std::size_t n, std::uint16_t channels = 1)
    {
        std::vector<T> out(n, T{42});
        render_shared_block(state, ring.second, f, channels, out.data(), n);
        return out;
    }
};

TEST_F(RenderFixture, VolumeThenHeadroomBeforeConversion)
{
    state.volume = 0.5F;
    state.normalize = true;
    push({1.0F, -1.0F});
    const auto out = render<float>(DeviceSampleFormat::F32, 2, 2);
    EXPECT_NEAR(out[0], 0.3535F, 1e-6);
    EXPECT_NEAR(out[1], -0.3535F, 1e-6);
    EXPECT_EQ(state.output_samples.load(), 2U);
}

TEST_F(RenderFixture, DryRingGivesSilenceOnlyWhereSamplesAreMissing)
{
    push({0.5F, 0.5F, 0.5F});
    const auto out = render<std::uint16_t>(DeviceSampleFormat::U16, 6);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0xC000, 0xC000, 0xC000, 0x8000, 0x8000, 0x8000}));
    EXPECT_EQ(state.output_samples.load(), 3U);
    // An empty ring leaves the clock where it is.
    render<std::uint16_t>(DeviceSampleFormat::U16, 4);
    EXPECT_EQ(state.output_samples.load(), 3U);
}

// A frame the ring holds only in part waits whole for the next buffer: a lone
// silent sample would put every later left sample on the right.
TEST_F(RenderFixture, AFrameIsTakenWholeOrNotAtAll)
{
    // Frames of three channels: (0.1 0.2 0.3) and the first two of the next.
    push({0.1F, 0.2F, 0.3F, 0.4F, 0.5F});
    EXPECT_EQ(render<float>(DeviceSampleFormat::F32, 9, 3),
              (std::vector<float>{0.1F, 0.2F, 0.3F, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state.output_samples.load(), 3U);
    EXPECT_EQ(ring.second.queued(), 2U);
    push({0.6F, 0.7F, 0.8F, 0.9F});
    EXPECT_EQ(render<float>(DeviceSampleFormat::F32, 9, 3),
              (std::vector<float>{0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 0, 0, 0}));
    EXPECT_EQ(state.output_samples.load(), 9U);
}

// The producer pushes while the device takes: however the pushes fall into its
// buffers, every left sample is played on the left and every right one on the
// right. Left samples are positive and right ones negative, never zero.
TEST(SharedRender, SamplesKeepTheirChannelsWhileTheProducerPushesDuringTheCallbacks)
{
    audio::PlaybackState state;
    auto [producer, consumer] = audio::make_ring(4096);
    constexpr std::size_t kFrames = 60000;
    std::atomic<bool> done{false};
    std::thread feeder([&, p = std::move(producer)]() mutable {
        std::vector<float> frames;
        for (std::size_t f = 0; f < kFrames;) {
            // Bursts of 1 to 7 frames, so a push often lands inside a callback.
            const std::size_t burst = std::min<std::size_t>(1 + f % 7, kFrames - f);
            frames.clear();
            for (std::size_t i = 0; i < burst; ++i) {
                const float x = 0.25F + static_cast<float>((f + i) % 100) / 400.0F;
                frames.insert(frames.end(), {x, -x});
            }
            for (std::size_t off = 0; off < frames.size();)
                off += p.push(std::span<const float>(frames).subspan(off));
            f += burst;
            std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> out(96);
    std::size_t misplaced = 0;
    while (!done.load() || consumer.queued() > 0) {
        render_shared_block(state, consumer, DeviceSampleFormat::F32, 2, out.data(), out.size());
        for (std::size_t i = 0; i < out.size(); i += 2)
            misplaced += out[i] < 0 || out[i + 1] > 0 || (out[i] == 0) != (out[i + 1] == 0);
    }
    feeder.join();
    EXPECT_EQ(misplaced, 0U);
    EXPECT_EQ(state.output_samples.load(), 2 * kFrames);
}

TEST_F(RenderFixture, PausePlaysSilenceAndLeavesRingAlone)
{
    push({0.25F, 0.25F});
    state.paused = true;
    state.flushing = true;  // paused wins: the flush waits until the pause ends
    EXPECT_EQ(render<std::uint16_t>(DeviceSampleFormat::U16, 4), std::vector<std::uint16_t>(4, 0x8000));
    EXPECT_EQ(ring.second.queued(), 2U);
    EXPECT_EQ(state.output_samples.load(), 0U);

    state.paused = false;
    EXPECT_EQ(render<std::int16_t>(DeviceSampleFormat::S16, 4), std::vector<std::int16_t>(4, 0));
    EXPECT_EQ(ring.second.queued(), 0U);
    EXPECT_EQ(state.output_samples.load(), 0U);
}

TEST_F(RenderFixture, BuffersLongerThanTheWorkingChunk)
{
    audio::PlaybackState s;
    auto [producer, consumer] = audio::make_ring(2000);
    std::vector<float> in(1500);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i) / 2048.0F;
    producer.push(in);
    std::vector<std::int32_t> out(1600);
    render_shared_block(s, consumer, DeviceSampleFormat::S32, 2, out.data(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], static_cast<std::int32_t>(i) << 20) << i;
    for (std::size_t i = in.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0);
    EXPECT_EQ(s.output_samples.load(), 1500U);
}

TEST(SharedRender, RecordedFormatsAndSampleSizes)
{
    EXPECT_EQ(recorded_format(DeviceSampleFormat::F32), OutputSampleFormat::F32);
    EXPECT_EQ(recorded_format(DeviceSampleFormat::F64), OutputSampleFormat::Unknown);
    EXPECT_EQ(recorded_format(DeviceSampleFormat::S24In32), OutputSampleFormat::S24In32);
    EXPECT_EQ(static_cast<int>(recorded_format(DeviceSampleFormat::U16)), 6);
    EXPECT_EQ(sample_bytes(DeviceSampleFormat::F64), 8U);
    EXPECT_EQ(sample_bytes(DeviceSampleFormat::S16), 2U);
}

}  // namespace
}  // namespace larkspin::output
