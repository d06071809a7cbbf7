/*
 * Checks that publish_bands turns gains in dB into whole tenths, stores them band by band and
 * raises eq_changed.
 */
#include "core/dsp/eq_publish.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace larkspin::eq {
namespace {

TEST(EqPublish, StoresTenthsAndRaisesTheFlag) {
    struct Case {
        const char* name;
        std::vector<float> gains;
        std::array<std::int16_t, kBandCount> want;
    };
    // Not zero, so a band left alone differs from one written as 0.
    const std::array<std::int16_t, kBandCount> before = {5, 5, 5, 5, 5, 5};
    // 3.25 gives 32.5 and rounds to 33; -20 gives -200 and is held at -120.
    const Case cases[] = {
        {"rounding and clamping", {3.25F, -20.0F, 12.04F}, {33, -120, 120, 5, 5, 5}},
        {"half away from zero below zero", {-0.05F}, {-1, 5, 5, 5, 5, 5}},
        {"NaN is 0", {std::nanf("")}, {0, 5, 5, 5, 5, 5}},
        {"empty list keeps every band", {}, before},
        {"a seventh gain is ignored", {1, 2, 3, 4, 5, 6, 7}, {10, 20, 30, 40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EqBlock block;
        for (std::size_t i = 0; i < kBandCount; ++i) block.eq_bands[i].store(before[i]);
        publish_bands(block, c.gains);
        for (std::size_t i = 0; i < kBandCount; ++i) EXPECT_EQ(block.eq_bands[i].load(), c.want[i]) << i;
        // The flag goes up even for the empty list, which changes no band.
        EXPECT_EQ(block.eq_changed.exchange(0), 1);
    }
}

}  // namespace
}  // namespace larkspin::eq
