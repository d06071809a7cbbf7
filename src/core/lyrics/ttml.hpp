#pragma once
// TTML lyrics in the dialect of Apple Music's timed lyrics: W3C TTML with the
// TTML metadata vocabulary for title and agents and the iTunes extension for the
// timing level, song parts, line keys, translations, transliterations and
// songwriters. The writer builds the text itself, byte for byte; the reader takes
// any document of that dialect, matching elements and attributes by local name.
// Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/lyrics/document.hpp"
#include "core/lyrics/resolve.hpp"
#include "core/lyrics/timed_text_error.hpp"
#include "core/lyrics/write_outcome.hpp"

namespace larkspin::lyrics::ttml {

inline constexpr std::string_view kTtmlNamespace = "http://www.w3.org/ns/ttml";
inline constexpr std::string_view kMetadataNamespace = "http://www.w3.org/ns/ttml#metadata";
inline constexpr std::string_view kItunesNamespace = "http://music.apple.com/lyric-ttml-internal";

struct TtmlWriteOptions {
    bool line_timing_only = false;  // no word spans, even for fully timed words
};

enum class EscapeMode : std::uint8_t { Text, Attribute };

// Appends `text` escaped for element content or a double-quoted attribute value;
// control characters other than TAB, LF and CR are dropped.
void escape(std::string_view text, EscapeMode mode, std::string& out);

// A time as "m:ss.mmm", from one hour on as "h:mm:ss.mmm".
std::string time_text(std::uint64_t ms);

// Appends the markup of `words`: their escaped text joined as line text without
// intervals, else one timed span per word with a space between unjoined words.
void write_words(std::span<const Word> words, const std::vector<resolve::Interval>* intervals, std::string& out);

// The TTML text of the document, or the first line (and word) whose timing
// cannot be derived.
tl::expected<std::string, write_outcome::Unsynced> write(const Document& document, const TtmlWriteOptions& options);

// A begin or end value: an offset ("1.5s", "1500ms", "0.025m", "1.5") or a clock
// time ("0:01.5", "00:00:01.500"); frames, ticks and unreadable values are none.
std::optional<std::uint64_t> parse_time(std::string_view value);

// Reads a TTML lyrics document. The text must pass the XML guard (no document
// type declarations, bounded structure) and have a tt root.
tl::expected<Document, TimedTextError> parse(std::string_view text);

}  // namespace larkspin::lyrics::ttml
