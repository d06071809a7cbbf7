#include "core/audio/ring.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace larkspin::audio {
namespace {

TEST(Ring, FillsToCapacityAndWrapsAround)
{
    auto [p, c] = make_ring(4);
    EXPECT_EQ(p.push(std::vector<float>{1, 2, 3, 4, 5}), 4U);
    EXPECT_EQ(p.free_space(), 0U);
    float x = 0;
    ASSERT_TRUE(c.pop(x));
    EXPECT_EQ(x, 1.0F);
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

TEST(Ring, OneProducerOneConsumerKeepOrder)
{
    auto [p, c] = make_ring(97);
    constexpr int kTotal = 200000;
    std::thread producer([&p = p] {
        for (int i = 0; i < kTotal;) {
            const float v = static_cast<float>(i);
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
