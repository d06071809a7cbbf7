#pragma once
// Date-times of outside documents: RFC 2822 (HTTP dates, RSS "Sun, 06 Nov 1994
// 08:49:37 GMT") and RFC 3339 (Atom "1994-11-06T08:49:37Z"), both with their zone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// Milliseconds since 1970-01-01 UTC; 0 when the text does not read as such a date.
// The day name is optional, seconds are optional, the zone is "+hhmm"/"-hhmm",
// "UT", "GMT", "Z" or one of the North American names of the RFC.
std::int64_t parse_rfc2822_ms(std::string_view text);

// Milliseconds since 1970-01-01 UTC of "YYYY-MM-DDThh:mm:ss" with optional
// fraction and a zone ("Z" or "+hh:mm"/"-hh:mm"); "t", "z" and a space for the
// "T" are accepted as the RFC allows. None without a zone or on any other text.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

// A UTC instant as RFC 3339 with a numeric zone: "2026-12-19T11:05:38.250+00:00"
// (no fraction on a whole second, else its three digits).
std::string utc_rfc3339(std::int64_t unix_ms);

}  // namespace larkspin::text
