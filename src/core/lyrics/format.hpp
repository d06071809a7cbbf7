#pragma once
// The vocabulary kept with stored lyrics texts: their format and where they came
// from, with the strict JSON form the interface uses and the lenient mappings of
// stored names (cache rows, tags), which never fail.
#include <cstdint>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

enum class Format : std::uint8_t { Plain, Lrc, EnhancedLrc, Ttml };

enum class LyricsSource : std::uint8_t { Embedded, LrcFile, Api, Manual };

// "plain", "lrc", "enhanced_lrc" or "ttml".
std::string_view format_name(Format format) noexcept;

// lrc, enhanced_lrc and ttml by their exact names; any other text is plain.
Format format_from_name(std::string_view name) noexcept;

// "embedded", "lrc_file", "api" or "manual".
std::string_view source_name(LyricsSource source) noexcept;

// lrc_file, api and manual by their exact names; any other text is embedded.
LyricsSource source_from_str(std::string_view name) noexcept;

// The interface's form: exactly one of the four names (case counts), or an object
// whose one key is such a name and holds null.
constexpr auto describe(wire::Tag<Format>) {
    return wire::enumeration<Format>("Format", {{Format::Plain, "plain"},
                                                {Format::Lrc, "lrc"},
                                                {Format::EnhancedLrc, "enhanced_lrc"},
                                                {Format::Ttml, "ttml"}})
        .accepting_single_key_object();
}

constexpr auto describe(wire::Tag<LyricsSource>) {
    return wire::enumeration<LyricsSource>("LyricsSource", {{LyricsSource::Embedded, "embedded"},
                                                            {LyricsSource::LrcFile, "lrc_file"},
                                                            {LyricsSource::Api, "api"},
                                                            {LyricsSource::Manual, "manual"}});
}

}  // namespace larkspin::lyrics
