#pragma once
// The search expressions sent to the MusicBrainz web service (its Lucene query
// syntax). Titles and names come from the user's library, so every character the
// syntax gives meaning to is escaped: a title never acts as an operator or a
// field. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::metadata::musicbrainz {

// The value with every backslash doubled and every double quote preceded by a
// backslash: the inside of a quoted phrase.
std::string escape_query_value(std::string_view value);

// One clause on `field`. Exact: field:"escaped phrase". Word form: the value's
// pieces between single spaces (runs of spaces kept), a piece that is exactly
// AND, OR or NOT lower-cased, then each of the 19 characters !"&()*+-/:?[]\^{}|~
// preceded by a backslash, as field:(value).
std::string query_clause(bool exact, std::string_view field, std::string_view value);

// The release clause of the trimmed title, then " AND " and the artist clause
// when the artist trims to something; the empty text when the title trims to
// nothing.
std::string release_query(std::string_view title, std::optional<std::string_view> artist, bool exact);

// The artist search expression: "artist:" and the trimmed name as a phrase.
std::string artist_query(std::string_view name);

// A search limit as the service is asked for it: 0 becomes 1, above 25 becomes 25.
std::uint32_t clamp_search_limit(std::uint32_t limit) noexcept;

}  // namespace larkspin::metadata::musicbrainz
