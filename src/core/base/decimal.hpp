#pragma once
// Numbers written in outside text (playlists, attribute lists, numbered keys):
// strict whole-text parses that tell a malformed value apart from zero.
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace larkspin::base {

// An optional leading "+", then decimal digits only (at least one). None for any
// other text, and for a value that does not fit in `T`.
template <std::unsigned_integral T>
constexpr std::optional<T> parse_unsigned_decimal(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An optional leading "+" or "-", then decimal digits only (at least one). None
// for any other text, and for a value that does not fit in `T`.
template <std::signed_integral T>
constexpr std::optional<T> parse_signed_decimal(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal floating-point number (optional sign, digits with an optional point,
// optional exponent; "inf" and "nan" too), the whole text and nothing else.
inline std::optional<double> parse_double(std::string_view text) noexcept {
    // from_chars takes a "-" but no "+"; one "+" is allowed in front of the rest.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace larkspin::base
