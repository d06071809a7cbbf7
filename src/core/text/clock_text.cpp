/*
 * Turns a duration text into milliseconds by one of two routes. Text holding ":" goes part by part
 * through a base-60 sum; any other text is read as one number and scaled according to the caller's
 * flag or its own size. Both routes read numbers with the same helper, and no state is kept
 * between calls.
 */
#include "core/text/clock_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/text/unicode_space.hpp"

namespace larkspin::text {
namespace {

constexpr double kClockPlainMsThreshold = 20000.0;

// A decimal floating-point number as the whole text: digits with an optional sign,
// point and exponent, or "inf"/"infinity"/"nan" in any case.
std::optional<double> parse_clock_number(std::string_view text) {
    // from_chars takes a "-" but no "+", so one plus is dropped here. "+-5" keeps its plus and
    // fails instead of reading as -5.
    if (text.starts_with('+') && !(text.size() > 1 && (text[1] == '+' || text[1] == '-'))) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A double as a signed 64-bit integer: truncated, saturating at either end, NaN as 0.
std::int64_t saturating_i64(double v) {
    if (std::isnan(v)) return 0;
    // As a double this constant is 2^63, so ">=" also catches the first value whose cast would be
    // undefined.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Each step multiplies the total by 60 and adds the part: "1:02:03" runs 1, 62, 3723 and returns
// 3723000.
std::optional<std::int64_t> parse_clock_parts(std::string_view text) {
    std::int64_t total = 0;
    while (true) {
        const std::size_t colon = text.find(':');
        const auto part = parse_clock_number(trim_white_space(text.substr(0, colon)));
        if (!part) return std::nullopt;
        // Leading parts are unbounded: "90:00" is 5400 s, but "1:75" is refused.
        if (!(*part >= 0.0 && *part < 60.0) && total > 0) return std::nullopt;
        std::int64_t next = 0;
        if (__builtin_mul_overflow(total, 60, &next) || __builtin_add_overflow(next, saturating_i64(std::floor(*part)), &next))
            return std::nullopt;
        total = next;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    std::int64_t ms = 0;
    if (__builtin_mul_overflow(total, 1000, &ms) || ms <= 0) return std::nullopt;
    return ms;
}

}  // namespace

std::optional<std::int64_t> parse_clock_ms(std::string_view text, bool is_ms) {
    text = trim_white_space(text);
    if (text.empty()) return std::nullopt;
    if (text.find(':') != std::string_view::npos) return parse_clock_parts(text);
    const auto value = parse_clock_number(text);
    // The number reader also accepts "inf" and "nan", which must not reach the scaling.
    if (!value || !std::isfinite(*value) || *value <= 0.0) return std::nullopt;
    const double ms = (is_ms || *value > kClockPlainMsThreshold) ? *value : *value * 1000.0;
    return saturating_i64(std::round(ms));
}

}  // namespace larkspin::text
