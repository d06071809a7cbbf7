#pragma once
// The Content-Range value of a ranged answer, read by every reader of byte ranges.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::http {

// The first byte of a Content-Range value ("bytes 100-199/1000" gives 100); none
// when the value is malformed or the range does not fit inside the stated total.
std::optional<std::uint64_t> parse_content_range(std::string_view value);

// The same reading with the stated total, none when the total is "*".
struct ContentRangeSpan {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> total;
};
std::optional<ContentRangeSpan> parse_content_range_span(std::string_view value);

}  // namespace larkspin::http
