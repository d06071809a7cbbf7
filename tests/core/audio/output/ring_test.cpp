/*
 * Checks the sample queue between one producer and one consumer: order, capacity, discarding and
 * waking. The producer may mark how far a discard reaches, and may ask to be woken at a fill
 * level. It takes a doorbell ticket before asking, and the consumer rings when it calls
 * wake_producer at or below that level, or when it is destroyed.
 */
#include "core/audio/ring.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace larkspin::audio {
namespace {

TEST(Ring, FillsToCapacityAndWrapsAround)
{
    auto [p, c] = make_ring(4);
    // A push takes what fits and returns the count, so the fifth sample is left out.
    EXPECT_EQ(p.push(std::vector<float>{1, 2, 3, 4, 5}), 4U);
    EXPECT_EQ(p.free_space(), 0U);
    float x = 0;
    ASSERT_TRUE(c.pop(x));
    EXPECT_EQ(x, 1.0F);
    // One pop freed one slot, so this sample wraps to the start of the storage.
    EXPECT_EQ(p.push(std::vector<float>{6}), 1U);
    std::vector<float> out(8);
    EXPECT_EQ(c.pop_into(out), 4U);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{2, 3, 4, 6}));
    EXPECT_FALSE(c.pop(x));
}

TEST(Ring, DiscardEmptiesWhatIsQueued)
{
    auto [p, c] = make_ring(8);
    p.push(std::vector<float>{1, 2, 3});
    c.discard_all();
    EXPECT_EQ(c.queued(), 0U);
    EXPECT_EQ(p.free_space(), 8U);
}

TEST(Ring, ADiscardGoesOnlyAsFarAsTheProducerMarked)
{
    auto [p, c] = make_ring(16);
    p.push(std::vector<float>{1, 2, 3});
    p.mark_discard();
    p.push(std::vector<float>{4, 5});  // written after the flush: a late discard must keep them
    c.discard_all();
    // The second discard finds the mark already reached and must not take 4 and 5.
    c.discard_all();
    std::vector<float> out(8);
    ASSERT_EQ(c.pop_into(out), 2U);
    EXPECT_EQ(out[0], 4.0F);
    EXPECT_EQ(out[1], 5.0F);
}

TEST(RingWake, TheConsumerRingsOnceTheQueueIsDownToTheLevelOrWhenItGoes)
{
    auto [p, c] = make_ring(100);
    p.push(std::vector<float>(100, 0.5F));
    const auto bell = p.doorbell();
    std::vector<float> out(30);

    auto ticket = bell->ticket();
    p.wake_at(50);
    c.pop_into(out);
    c.wake_producer();  // 70 queued: above the level
    EXPECT_EQ(bell->ticket(), ticket);
    c.pop_into(out);
    c.wake_producer();  // 40 queued
    EXPECT_NE(bell->ticket(), ticket);
    EXPECT_TRUE(bell->wait_for(ticket, std::chrono::seconds(0)));
    c.pop_into(out);
    c.wake_producer();  // once per wish: no second ring
    EXPECT_EQ(bell->ticket(), ticket + 1);

    ticket = bell->ticket();
    // Ten samples are still queued, so level 0 is not reached; the ring comes from the consumer's
    // destruction.
    p.wake_at(0);
    { RingConsumer gone = std::move(c); }
    EXPECT_NE(bell->ticket(), ticket);
    EXPECT_TRUE(p.consumer_gone());
}

TEST(RingWake, ASleepingProducerWakesWhenTheConsumerFreesRoom)
{
    auto [p, c] = make_ring(4800);
    p.push(std::vector<float>(4800, 0.5F));
    const auto bell = p.doorbell();
    // Taken before the thread starts: a ring that comes before the wait has already moved the
    // ticket, so the wait returns at once.
    const auto ticket = bell->ticket();
    p.wake_at(1200);
    std::thread output([&c = c] {
        std::vector<float> out(480);
        while (c.queued() > 0) {
            c.pop_into(out);
            c.wake_producer();
            std::this_thread::yield();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(bell->wait_for(ticket, std::chrono::seconds(10)));
    // Finishing well under the 10 second limit shows that the bell ended the wait, not the
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    output.join();
}

TEST(Ring, OneProducerOneConsumerKeepOrder)
{
    // A small ring makes 200,000 values wrap about 2,000 times; floats hold integers of this size
    // exactly.
    auto [p, c] = make_ring(97);
    constexpr int kTotal = 200000;
    std::thread producer([&p = p] {
        for (int i = 0; i < kTotal;) {
            const float v = static_cast<float>(i);
            // A full ring takes nothing, so the same value is tried again.
            if (p.push(std::span(&v, 1)) == 1)
                ++i;
        }
    });
    int expected = 0;
    while (expected < kTotal) {
        float v;
        if (c.pop(v)) {
            ASSERT_EQ(v, static_cast<float>(expected));
            ++expected;
        }
    }
    producer.join();
}

}  // namespace
}  // namespace larkspin::audio
