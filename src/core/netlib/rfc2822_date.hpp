#pragma once
// The date-time of RFC 2822, the form of HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT").
#include <cstdint>
#include <string_view>

namespace larkspin::netlib {

// Milliseconds since 1970-01-01 UTC; 0 when the text does not read as such a date.
// The day name is optional, seconds are optional, the zone is "+hhmm"/"-hhmm",
// "UT", "GMT", "Z" or one of the North American names of the RFC.
std::int64_t parse_rfc2822_ms(std::string_view text);

}  // namespace larkspin::netlib
