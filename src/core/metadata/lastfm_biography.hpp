#pragma once
// Last.fm biographies as plain text: the "Read more on Last.fm" link and every
// other link go with their text, the remaining tags go, and white space folds.
#include <string>
#include <string_view>

namespace larkspin::metadata::lastfm {

// Deletes every anchor element with its content (an "<a" tag through the first
// "</a>" after it, not across a line break), then every other tag ("<...>" with
// at least one character inside), then joins the remaining words with single
// blanks. Never fails; linear in the text's length per anchor.
std::string clean_wiki_text(std::string_view text);

}  // namespace larkspin::metadata::lastfm
