#pragma once
// The Genius query: the search API names a song page, which is fetched only
// when it lies on one of the allowed page hosts, and the lyrics are cut out of
// the page at fixed markers. Plain lyrics only.
#include <string>
#include <string_view>

#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/request.hpp"

namespace larkspin::lyrics_search::genius {

// Opens every lyrics block of a song page.
inline constexpr std::string_view kLyricsContainerMarker = "data-lyrics-container=\"true\"";

// The text of every lyrics block (each up to its first "</div>"), joined by line
// feeds.
std::string extract_lyrics(std::string_view page);
// The text without its leading "12 Contributors<title> Lyrics" line; unchanged
// when there is none.
std::string strip_header(std::string_view text);

QueryResult search(const Client& client, const SearchRequest& request);

}  // namespace larkspin::lyrics_search::genius
