#pragma once
// The Megalobiz query: its search page lists lyrics pages by link, the best
// link by title is followed (only as a path on the Megalobiz host), and the
// lyrics block is cut out of that page; LRC when it carries time tags, else
// plain text.
#include <optional>
#include <string>
#include <string_view>

#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/request.hpp"

namespace larkspin::lyrics_search::megalobiz {

// Opens every link to a lyrics page on the search page.
inline constexpr std::string_view kMakerLinkMarker = "href=\"/lrc/maker/";

// Stands in the opening tag of the block that holds the lyrics of the page
// `page_id`: id="lrc_<page_id>_details". A marker like the one above, but one
// per page, so it is made from the page id.
std::string DETAILS_MARKER(std::string_view page_id);

// The link path of the best-scoring link (the earlier one on a tie), when it
// scores 65 or more.
std::optional<std::string> best_href(std::string_view page, std::string_view term);
// The text of the block opened by DETAILS_MARKER(page_id), up to "</div>".
std::optional<std::string> extract_lyrics(std::string_view page, std::string_view page_id);
// Synced when the text is timed, else plain.
HitTexts classify(std::string text);
// The words of a link text without the word "by", joined by blanks.
std::string title_words(std::string_view text);

QueryResult search(const Client& client, const SearchRequest& request);

}  // namespace larkspin::lyrics_search::megalobiz
