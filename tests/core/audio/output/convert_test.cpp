/*
 * Holds the scalar float-to-integer conversions to fixed numbers at full scale, beyond it, near
 * zero and for NaN, then holds the block forms to the scalar results.
 */
#include "core/audio/output/convert.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace larkspin::output {
namespace {

struct Case {
    float x;
    std::int16_t s16;
    std::uint16_t u16;
    std::int32_t s24;
    std::int32_t s32;
};

TEST(Convert, FullScaleTruncationAndSaturation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is 2 to the power of bits minus one: 0.5 gives 16384 in 16 bits, and the unsigned
    // form adds 0x8000 to reach 0xC000. 1.0 would give 32768, one too many, so it stops at 32767.
    const Case cases[] = {
        {1.0F, 32767, 0xFFFF, 8388607, 2147483647},
        {-1.0F, -32768, 0x0000, -8388608, -2147483647 - 1},
        {0.0F, 0, 0x8000, 0, 0},
        {2.0F, 32767, 0xFFFF, 8388607, 2147483647},
        {-2.0F, -32768, 0x0000, -8388608, -2147483647 - 1},  // stays inside the 24-bit container
        {0.5F, 16384, 0xC000, 4194304, 1073741824},
        {-0.00002F, 0, 0x8000, -167, -42949},                 // toward zero, no rounding
        {nan, 0, 0x8000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(to_s16(c.x), c.s16);
        EXPECT_EQ(to_u16(c.x), c.u16);
        EXPECT_EQ(to_s24_in_32(c.x), c.s24);
        EXPECT_EQ(to_s32(c.x), c.s32);
    }
}

TEST(Convert, BlocksMatchScalarForms)
{
    const std::vector<float> in{0.25F, -0.75F, 1.5F, -1.0F};
    std::vector<std::int16_t> s16(in.size());
    std::vector<std::int32_t> s32(in.size()), s24(in.size());
    std::vector<std::uint16_t> u16(in.size());
    convert_block(in, std::span(s16));
    convert_block(in, std::span(u16));
    // The flag picks the range within the same 32-bit type: false matches to_s32, true matches
    // to_s24_in_32.
    convert_block(in, std::span(s32), false);
    convert_block(in, std::span(s24), true);
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(s16[i], to_s16(in[i]));
        EXPECT_EQ(u16[i], to_u16(in[i]));
        EXPECT_EQ(s32[i], to_s32(in[i]));
        EXPECT_EQ(s24[i], to_s24_in_32(in[i]));
    }
}

}  // namespace
}  // namespace larkspin::output
