/*
 * Reads whole numbers and years from tag texts and gives no value when the text does not fit. Both
 * parsers rest on one check for ASCII digits that refuses the empty text, so a lone "+" is no
 * number.
 */
#include "core/scanner/extract/tag_numbers.hpp"

#include <charconv>

namespace larkspin::scanner::extract {
namespace {

bool tag_numbers_all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> parse_tag_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (!tag_numbers_all_digits(text)) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "4294967295" is the largest value taken; "4294967296" makes from_chars report an error and
    // gives none.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint16_t> year_of_date(std::string_view text) {
    // Taggers write ISO 8601 dates or their prefixes; the time part never matters.
    if (text.size() < 4 || !tag_numbers_all_digits(text.substr(0, 4))) return std::nullopt;
    std::string_view rest = text.substr(4);
    if (!rest.empty()) {
        const char separator = rest.front();
        if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
        rest.remove_prefix(1);
        // The month needs two digits, and what follows it is not looked at: "2019-5" gives none,
        // "2019-05-xx" gives 2019.
        if (rest.size() < 2 || !tag_numbers_all_digits(rest.substr(0, 2))) return std::nullopt;
        const int month = (rest[0] - '0') * 10 + (rest[1] - '0');
        if (month < 1 || month > 12) return std::nullopt;
    }
    // Four digits give at most 9999, which fits the 16 bits returned.
    const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    if (year == 0) return std::nullopt;
    return static_cast<std::uint16_t>(year);
}

}  // namespace larkspin::scanner::extract
