#pragma once
// Durations written as clock texts ("3:25", "1:02:03") or as plain numbers, as
// playlists and JSON documents from elsewhere hold them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::text {

// Milliseconds, or none for a text that is empty, unreadable, or not above zero.
// With ":" the parts are hours, minutes and seconds (each part after a non-zero
// one must lie in [0, 60); parts are floored to whole numbers). A plain number is
// milliseconds when `is_ms` is set or it exceeds 20,000, seconds otherwise.
std::optional<std::int64_t> parse_clock_ms(std::string_view text, bool is_ms);

}  // namespace larkspin::text
