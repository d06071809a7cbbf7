#include "app/mpd/range_argument.hpp"

#include <charconv>

namespace larkspin::mpd {

namespace {

std::optional<std::uint32_t> parse_range_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // For an unsigned type from_chars takes digits only: no sign, no space, and it
    // fails on an empty text and on overflow.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<MpdRange> parse_range(std::string_view argument) {
    const auto colon = argument.find(':');
    if (colon == std::string_view::npos) {
        const auto position = parse_range_number(argument);
        return position ? std::optional(MpdRange::single(*position)) : std::nullopt;
    }
    if (colon == 0) return std::nullopt;
    const auto start = parse_range_number(argument.substr(0, colon));
    if (!start) return std::nullopt;
    const auto rest = argument.substr(colon + 1);
    if (rest.empty()) return MpdRange::from(*start);
    const auto end = parse_range_number(rest);
    return end ? std::optional(MpdRange::range(*start, *end)) : std::nullopt;
}

}  // namespace larkspin::mpd
