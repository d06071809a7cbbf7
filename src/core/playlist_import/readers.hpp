#pragma once
// The three playlist text formats: M3U (and M3U8), delimited text with a header
// row (comma, semicolon or tab) and JSON. Pure functions over decoded text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/playlist_import/import_entry.hpp"
#include "core/playlist_import/import_errors.hpp"

namespace larkspin::wire {
class Value;
}

namespace larkspin::playlist_import {

// The entries a reader kept, the name the text gives and the count it left out;
// the source is left for the caller to set.
using ReadEntries = tl::expected<ParsedPlaylist, PlaylistFileError>;

// The raw entries of an M3U text and its "#PLAYLIST:" name. Past the limit the
// path lines are only counted; a later "#PLAYLIST:" line is not read.
ParsedM3u parse_m3u(std::string_view text);

// parse_m3u, then entries_from_m3u with the folder of the playlist file; an empty
// result is left for the caller to refuse.
std::pair<std::optional<std::string>, std::vector<ImportEntry>> read_m3u(std::string_view text, std::string_view folder);

enum class CsvColumn : std::uint8_t { Title, Artist, Album, DurationMs, Duration, Isrc };

// The column kind a header cell names (trimmed, byte-order marks and runs of
// white space dropped, lower-cased), or none.
std::optional<CsvColumn> csv_column_kind(std::string_view cell);

// Delimited text: entries and never a name.
ReadEntries parse_csv(std::string_view text);

// What names a JSON entry (an artist, an album): a string, or an object's "name"
// (else "title") string; trimmed, none when empty or of another kind.
std::optional<std::string> json_text(const wire::Value& value);

// A JSON array of tracks, or an object with "tracks" (or "items") and a name.
ReadEntries parse_json(std::string_view text);

// The text without any number of leading U+FEFF characters.
std::string_view without_leading_boms(std::string_view text);

}  // namespace larkspin::playlist_import
