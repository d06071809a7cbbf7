/*
 * Turns a rating written as decimal text into a byte, taking small numbers as stars and larger
 * ones as a percentage.
 */
#include "core/scanner/extract/rating_number.hpp"

#include <algorithm>
#include <charconv>

namespace larkspin::scanner::extract {

std::optional<std::uint8_t> rating_from_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint16_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Trailing text and overflow both give none: "65536" is not capped at 100.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (number == 0) return std::nullopt;
    if (number <= 5) return static_cast<std::uint8_t>(number * 51);
    const unsigned percent = std::min<unsigned>(number, 100);
    // Adding 50 rounds to nearest: 6 gives 1580 / 100 = 15.
    return static_cast<std::uint8_t>((percent * 255 + 50) / 100);
}

}  // namespace larkspin::scanner::extract
