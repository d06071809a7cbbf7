#include "core/http/content_range.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace larkspin::http {
namespace {

TEST(ContentRange, FirstByteOfWellFormedRangesInsideTheirTotal) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"bytes 100-199/1000", 100}, {"BYTES 0-9/*", 0},          {"bytes 0-1000/1000", std::nullopt},
        {"items 0-9/10", std::nullopt}, {"bytes 5-4/10", std::nullopt}, {"bytes 0-9/5", std::nullopt},
        {"bytes  0-9/10", 0},        {" bytes 3-3/4 ", 3},       {"bytes 0-9/10/11", std::nullopt},
        {"bytes 0-9/", std::nullopt}, {"bytes -9/10", std::nullopt}, {"bytes=0-9/10", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(parse_content_range(in), out) << in;
}

}  // namespace
}  // namespace larkspin::http
