/*
 * Turns text into numbers in two stages: the characters are checked against a strict grammar
 * first, and only a text that passes is converted. The integer readers share one template over
 * std::from_chars, while the float readers share is_decimal_float and then call the C library
 * under a fixed locale.
 */
#include "app/preferences/setting_text.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <string>
#include <system_error>

#include "core/base/strings.hpp"

namespace larkspin::setting_text {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

template <class T>
std::optional<T> parse_integer(std::string_view text, bool allow_minus) noexcept {
    std::size_t start = 0;
    // Where minus is not allowed, "-5" keeps start at 0 and the digit loop refuses the "-".
    if (!text.empty() && (text[0] == '+' || (allow_minus && text[0] == '-'))) start = 1;
    // Catches the empty text (0 == 0) as well as a lone sign (1 == 1), so text[0] can be read
    // below.
    if (start == text.size()) return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
    }
    // from_chars takes a "-" but never a "+".
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    T value{};
    const auto [end, ec] = std::from_chars(first, last, value);
    // Digits alone do not ensure a fit: "4294967296" passes the loop but is out of range for
    // uint32_t and ends here.
    if (ec != std::errc{} || end != last) return std::nullopt;
    return value;
}

// The decimal float grammar, checked before the C library converts, so that its
// extras (leading blanks, hexadecimal, "nan(...)") are refused.
bool is_decimal_float(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::string_view body = text.substr(i);
    if (base::equals_lower_ascii(body, "inf") || base::equals_lower_ascii(body, "infinity") ||
        base::equals_lower_ascii(body, "nan")) {
        return true;
    }
    // Counts digits on both sides of the point together, so ".5" and "5." pass but "." does not.
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
        // "1e" and "1e+" must fail here, because strtod would quietly read them as 1.
        if (exponent_digits == 0) return false;
    }
    return i == text.size();
}

// The "C" locale, so that the decimal point is "." whatever the process locale.
locale_t c_locale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<std::int64_t> parse_i64(std::string_view text) noexcept {
    return parse_integer<std::int64_t>(text, true);
}
std::optional<std::int32_t> parse_i32(std::string_view text) noexcept {
    return parse_integer<std::int32_t>(text, true);
}
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
    return parse_integer<std::uint32_t>(text, false);
}

std::optional<float> parse_f32(std::string_view text) {
    if (!is_decimal_float(text)) return std::nullopt;
    // A string_view need not end in a NUL, which strtof_l relies on to stop.
    const std::string copy(text);
    return strtof_l(copy.c_str(), nullptr, c_locale());
}

std::optional<double> parse_f64(std::string_view text) {
    if (!is_decimal_float(text)) return std::nullopt;
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale());
}

}  // namespace larkspin::setting_text
