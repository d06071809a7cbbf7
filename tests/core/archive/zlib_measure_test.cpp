// The bounded measure of zlib streams made by python's zlib: exact sizes within
// the limit, a bomb stopped one byte past it, and broken streams seen as such.
#include "core/archive/zlib_measure.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/zlib_stream.hpp"

namespace larkspin::archive {
namespace {

using test::zlib_of;

TEST(ZlibMeasure, CountsUpToTheLimitAndNoFurther) {
    const auto small = zlib_of("b'hello world' * 1000");
    const auto bomb = zlib_of("bytes(16 * 1024 * 1024)");  // 16 MiB of zeros in about 16 KiB
    ASSERT_FALSE(small.empty());
    ASSERT_LT(bomb.size(), 30'000U);
    auto cut = small;
    cut.resize(cut.size() / 2);
    const std::vector<std::uint8_t> garbage(64, 0x55);

    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* stream;
        std::uint64_t limit;
        ZlibMeasure expected;
    };
    const Case cases[] = {
        {"within the limit", &small, 1'000'000, {11'000, false, false}},
        {"exactly at the limit", &small, 11'000, {11'000, false, false}},
        {"one byte over", &small, 10'999, {11'000, true, false}},
        {"a bomb", &bomb, 1'048'576, {1'048'577, true, false}},
        {"cut short", &cut, 1'000'000, {0, false, true}},
        {"no zlib data", &garbage, 1'000'000, {0, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZlibMeasure got = measure_zlib(*c.stream, c.limit);
        EXPECT_EQ(got.past_limit, c.expected.past_limit);
        EXPECT_EQ(got.damaged, c.expected.damaged);
        if (!c.expected.damaged) { EXPECT_EQ(got.bytes, c.expected.bytes); }
    }
}

}  // namespace
}  // namespace larkspin::archive
