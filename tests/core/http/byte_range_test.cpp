// The range header a media server honours, on the cases that decide a seek in a
// clip: one range, a suffix, what is not satisfiable and what falls back to the
// whole file.
#include "core/http/byte_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace larkspin::byte_range {
namespace {

TEST(ByteRange, EachHeaderGivesItsRangeOrTheWholeFile) {
    struct Case {
        std::optional<std::string> header;
        std::uint64_t size;
        Range expected;
    };
    const Case cases[] = {
        {std::nullopt, 200, WholeFile{}},
        {"bytes=0-", 200, Span{0, 199}},
        {"  bytes=10-19 ", 200, Span{10, 19}},
        {"bytes=10-5000", 200, Span{10, 199}},
        {"bytes= +10 - 19", 200, Span{10, 19}},
        {"bytes=-500", 200, Span{0, 199}},
        {"bytes=-50", 200, Span{150, 199}},
        {"bytes=-0", 200, NotSatisfiable{}},
        {"bytes=5000-", 200, NotSatisfiable{}},
        {"bytes=200-", 200, NotSatisfiable{}},
        {"bytes=0-1,5-6", 200, WholeFile{}},
        {"items=0-1", 200, WholeFile{}},
        {"Bytes=0-1", 200, WholeFile{}},
        {"bytes=9-3", 200, WholeFile{}},
        {"bytes=-", 200, WholeFile{}},
        {"bytes=5", 200, WholeFile{}},
        {"bytes=+-3", 200, WholeFile{}},
        {"bytes=1x-3", 200, WholeFile{}},
        {"bytes=99999999999999999999-", 200, WholeFile{}},
        {"bytes=0-10", 0, WholeFile{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)"));
        const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
        EXPECT_EQ(parse(header, c.size), c.expected);
    }
}

}  // namespace
}  // namespace larkspin::byte_range
