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

}  // namespace

std::optional<std::uint64_t> parse_time(std::string_view value) {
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
