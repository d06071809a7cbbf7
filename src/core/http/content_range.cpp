/*
 * Reads a Content-Range value strictly: unit, then first-last, then the total after the slash,
 * where one malformed part voids the whole value. parse_content_range is the same parse with the
 * total left out.
 */
#include "core/http/content_range.hpp"

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"

namespace larkspin::http {
namespace {

// Any unsigned 64-bit decimal, leading zeros and all; a value past 64 bits is refused.
std::optional<std::uint64_t> content_range_number(std::string_view s) {
    return base::parse_unsigned_decimal<std::uint64_t>(s);
}

}  // namespace

std::optional<ContentRangeSpan> parse_content_range_span(std::string_view value) {
    value = base::trim(value);
    // The first space must follow exactly five characters, which are then compared with the unit;
    // this also makes the substr(6) below valid.
    if (value.find(' ') != 5) return std::nullopt;
    if (!base::equals_lower_ascii(value.substr(0, 5), "bytes")) return std::nullopt;
    const std::string_view rest = value.substr(6);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view total_text = base::trim(rest.substr(slash + 1));
    if (total_text.empty()) return std::nullopt;
    std::optional<std::uint64_t> total;
    if (total_text != "*") {
        total = content_range_number(total_text);
        if (!total) return std::nullopt;
    }
    const std::string_view span = rest.substr(0, slash);
    const auto dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = content_range_number(base::trim(span.substr(0, dash)));
    const auto last = content_range_number(base::trim(span.substr(dash + 1)));
    if (!first || !last || *last < *first) return std::nullopt;
    // Positions count from 0, so "0-199/200" passes and "0-199/199" does not.
    if (total && !(*last < *total)) return std::nullopt;
    return ContentRangeSpan{*first, total};
}

std::optional<std::uint64_t> parse_content_range(std::string_view value) {
    const auto span = parse_content_range_span(value);
    if (!span) return std::nullopt;
    return span->first;
}

}  // namespace larkspin::http
