#include "app/mpd/protocol/argument_numbers.hpp"

#include <charconv>
#include <cmath>

#include "app/preferences/setting_text.hpp"

namespace larkspin::mpd::protocol {

namespace {

bool is_argument_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // For an unsigned type from_chars takes digits only and fails on an empty text
    // and on overflow.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parse_signed(std::string_view text) {
    // from_chars takes a "-" but no "+"; a "+-" must still be refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || !is_argument_digit(text.front())) return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_seconds(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end != text.data() + text.size()) return std::nullopt;
    // from_chars reports a magnitude too small for a double as out of range and leaves
    // the value unset; such a number rounds to zero, and only an overflow is refused.
    if (error == std::errc::result_out_of_range) {
        const auto rounded = setting_text::parse_f64(text);
        if (!rounded) return std::nullopt;
        value = *rounded;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace larkspin::mpd::protocol
