/*
 * Turns a Retry-After value into a capped wait: the text is checked, trimmed, read as an unsigned
 * number and cut to the cap. The Response overload only fetches the header and passes it on.
 */
#include "core/http/retry_after.hpp"

#include <cstdint>
#include <limits>

namespace larkspin::http {
namespace {

bool is_header_text(std::string_view value) noexcept {
    for (const char c : value)
        if (c != '\t' && (c < ' ' || c > '~')) return false;
    return true;
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view value) noexcept {
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
    return value;
}

// A lone "+" leaves no digits and gives none, and a second sign fails as a non-digit.
std::optional<std::uint64_t> read_unsigned(std::string_view digits) noexcept {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value never wraps. After 1844674407370955161 a final 5
        // still fits in 64 bits, while a final 6 gives none.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<std::chrono::seconds> retry_after_secs(std::string_view value, std::chrono::seconds cap) noexcept {
    if (!is_header_text(value)) return std::nullopt;
    const auto seconds = read_unsigned(trimmed(value));
    if (!seconds) return std::nullopt;
    // The comparison is made unsigned and before the cast, so a huge number cannot turn negative.
    // A negative cap counts as 0; with a cap of 60, "120" gives 60 and "5" gives 5.
    const auto limit = static_cast<std::uint64_t>(cap.count() < 0 ? 0 : cap.count());
    return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*seconds < limit ? *seconds : limit));
}

std::optional<std::chrono::seconds> retry_after_secs(const Response& response, std::chrono::seconds cap) {
    const auto value = response.header("Retry-After");
    if (!value) return std::nullopt;
    return retry_after_secs(*value, cap);
}

}  // namespace larkspin::http
