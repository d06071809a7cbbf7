/*
 * Checks the two readers of a Content-Range value: one gives just the first byte position, the
 * other a span that also carries the total. Both answer nothing for a range that does not fit its
 * total, so a caller has to test the result before using it.
 */
#include "core/http/content_range.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace larkspin::http {
namespace {

TEST(ContentRange, FirstByteOfWellFormedRangesInsideTheirTotal) {
    // Positions start at zero and the last one is included, so 0-1000 covers 1001 bytes and cannot
    // fit a total of 1000. 18446744073709551616 is 2^64, one more than uint64_t holds.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"bytes 100-199/1000", 100}, {"BYTES 0-9/*", 0},          {"bytes 0-1000/1000", std::nullopt},
        {"items 0-9/10", std::nullopt}, {"bytes 5-4/10", std::nullopt}, {"bytes 0-9/5", std::nullopt},
        {"bytes  0-9/10", 0},        {" bytes 3-3/4 ", 3},       {"bytes 0-9/10/11", std::nullopt},
        {"bytes 0-9/", std::nullopt}, {"bytes -9/10", std::nullopt}, {"bytes=0-9/10", std::nullopt},
        {"bytes 000000000000000000000100-199/1000", 100}, {"bytes 0-18446744073709551616/*", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(parse_content_range(in), out) << in;
}

// A stream learns its length from the total; "*" leaves it unknown.
TEST(ContentRange, SpanCarriesTheStatedTotal) {
    const auto sized = parse_content_range_span("bytes 500000-999999/1000000");
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->first, 500000U);
    EXPECT_EQ(sized->total, 1000000U);
    const auto unsized = parse_content_range_span("bytes 0-9/*");
    ASSERT_TRUE(unsized);
    EXPECT_EQ(unsized->total, std::nullopt);
    EXPECT_FALSE(parse_content_range_span("bytes 0-1000/1000"));
}

}  // namespace
}  // namespace larkspin::http
