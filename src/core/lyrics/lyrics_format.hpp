#pragma once
// Whether a lyrics text of a declared format really carries usable timing, and
// how fine: LRC files stamped 00:00.00 throughout, plain text with one stray
// stamp and TTML without begin times are labelled timed but are not. The
// patterns are built once and shared; any number of threads may check at once.
#include <cstdint>
#include <string_view>

#include "core/lyrics/format.hpp"

namespace larkspin::lyrics_format {

// The three patterns, compiled on first use: an LRC line stamp and an enhanced
// LRC word stamp (minutes, seconds, an optional fraction of one to three digits),
// and a TTML span element of any namespace prefix with a begin attribute.
inline constexpr std::string_view kLineStamp = R"(\[(\d{1,3}):(\d{1,2})(?:[.:](\d{1,3}))?\])";
inline constexpr std::string_view kWordStamp = R"(<(\d{1,3}):(\d{1,2})(?:[.:](\d{1,3}))?>)";
inline constexpr std::string_view kTtmlSpanBegin = R"(<(?:[A-Za-z_][\w.-]*:)?span\b[^>]*\bbegin\s*=)";

// Plain text never; LRC when word stamps give two distinct times that carry text
// or no single line time dominates the stamped text lines; TTML when a p element
// has a begin time and the document is well-formed (and passes the XML guard).
bool has_timing(lyrics::Format format, std::string_view text);

// How finely the text is timed: 0 not at all, 1 per line, 2 per word (enhanced
// LRC, or TTML with begin times on span elements).
std::uint8_t sync_level(lyrics::Format format, std::string_view text);

}  // namespace larkspin::lyrics_format
