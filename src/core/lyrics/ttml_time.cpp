#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/lyrics/ttml.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::ttml {

namespace {

using text::trim_white_space;

// A decimal floating-point number, the whole text ("+1.5", ".5", "1e3", "inf").
std::optional<double> decimal(std::string_view text) {
    text = trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An unsigned decimal integer with an optional '+', as a double (no upper limit).
std::optional<double> clock_part(std::string_view text) {
    text = trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<double> offset_seconds(std::string_view value) {
    if (value.size() > 2 && value.ends_with("ms")) {
        const auto n = decimal(value.substr(0, value.size() - 2));
        return n ? std::optional(*n / 1000) : std::nullopt;
    }
    double scale = 1;
    switch (value.back()) {
        case 'h': scale = 3600; break;
        case 'm': scale = 60; break;
        case 's': scale = 1; break;
        default: {
            return decimal(value);  // no unit: seconds; frames (f) and ticks (t) do not read
        }
    }
    const auto n = decimal(value.substr(0, value.size() - 1));
    return n ? std::optional(*n * scale) : std::nullopt;
}

std::optional<double> clock_seconds(std::string_view value) {
    // At most three parts: the last is the seconds, those before it whole hours
    // and minutes (or minutes alone).
    const std::size_t last_colon = value.rfind(':');
    if (std::count(value.begin(), value.end(), ':') > 2) return std::nullopt;
    const auto seconds = decimal(value.substr(last_colon + 1));
    if (!seconds) return std::nullopt;
    double minutes_total = 0;
    std::size_t from = 0;
    while (from <= last_colon) {
        const std::size_t colon = value.find(':', from);
        const auto part = clock_part(value.substr(from, colon - from));
        if (!part) return std::nullopt;
        minutes_total = minutes_total * 60 + *part;
        from = colon + 1;
    }
    return minutes_total * 60 + *seconds;
}

// Up to six ASCII digits from `at` on, accumulated into `value`; the count read.
std::size_t clock_digits(std::string_view text, std::size_t at, std::uint64_t& value) noexcept {
    std::size_t n = 0;
    for (; n < 6 && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9'; ++n)
        value = value * 10 + static_cast<std::uint64_t>(text[at + n] - '0');
    return n;
}

// The clock form writers use for every word, "m:ss.mmm" or "h:mm:ss.mmm" (one
// to three parts of up to six digits, an optional fraction of one to three
// digits, nothing else), read in whole milliseconds: the exact value the general
// rule below rounds to for such short numbers. False for any other form.
bool read_plain_clock(std::string_view value, std::uint64_t& ms) noexcept {
    std::uint64_t total = 0;
    std::size_t at = 0;
    int parts = 0;
    while (true) {
        std::uint64_t part = 0;
        const std::size_t n = clock_digits(value, at, part);
        if (n == 0) return false;
        at += n;
        total = total * 60 + part;
        ++parts;
        if (at == value.size() || value[at] != ':') break;
        if (parts == 3) return false;
        ++at;
    }
    if (parts < 2) return false;
    std::uint64_t fraction = 0;
    if (at < value.size()) {
        if (value[at] != '.') return false;
        ++at;
        std::size_t n = 0;
        for (; n < 3 && at + n < value.size() && value[at + n] >= '0' && value[at + n] <= '9'; ++n)
            fraction = fraction * 10 + static_cast<std::uint64_t>(value[at + n] - '0');
        if (n == 0 || at + n != value.size()) return false;
        for (; n < 3; ++n) fraction *= 10;
    }
    ms = total * 1000 + fraction;
    return true;
}

}  // namespace

std::optional<std::uint64_t> parse_time(std::string_view value) {
    if (std::uint64_t ms = 0; read_plain_clock(value, ms)) return ms;
    value = trim_white_space(value);
    if (value.empty()) return std::nullopt;
    const auto seconds = value.find(':') == std::string_view::npos ? offset_seconds(value) : clock_seconds(value);
    if (!seconds) return std::nullopt;
    const double ms = std::round(*seconds * 1000);
    if (!std::isfinite(ms) || ms >= 18446744073709551616.0) return std::nullopt;
    if (ms <= 0) return 0;
    return static_cast<std::uint64_t>(ms);
}

}  // namespace larkspin::lyrics::ttml
