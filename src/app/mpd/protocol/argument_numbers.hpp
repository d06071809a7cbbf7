#pragma once
// The number syntaxes of MPD command arguments. No white space is allowed inside
// a token; each gives nothing for anything it does not accept. Pure.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::mpd::protocol {

// An optional single "+", then one or more ASCII digits, at most 2^32 - 1.
std::optional<std::uint32_t> parse_unsigned(std::string_view text);

// An optional single "+" or "-", then one or more ASCII digits, within the signed
// 32-bit range.
std::optional<std::int32_t> parse_signed(std::string_view text);

// A decimal floating-point number (optional sign, digits with an optional
// fraction, optional exponent), rounded to the nearest double. Infinities and
// not-a-number are refused, so a command never seeks to a non-finite time.
std::optional<double> parse_seconds(std::string_view text);

}  // namespace larkspin::mpd::protocol
