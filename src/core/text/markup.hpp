#pragma once
// HTML and XML fragments (feed fields, show notes, cue texts, chapter titles) as
// plain text: tags and comments removed, character references decoded, white
// space folded; and plain text as markup that reads back as itself. Pure
// functions over UTF-8; they never fail.
#include <cstddef>
#include <string>
#include <string_view>

namespace larkspin::markup {

// Plain: a "<" opens a tag only before an ASCII letter, "!", "/" or "?", so "a < b"
// and "<3" stay. EveryTag: any "<" with a ">" after it opens a tag.
enum class TagMode : int { Plain = 0, EveryTag = 1 };

// The text without tags and comments. Style and script elements go with their
// content; block elements ("p", "br", "div", "li" ...) leave one line feed each.
// An unterminated comment, style or script drops the rest of the text.
std::string strip_tags(std::string_view text, TagMode mode);

// Character references decoded, one level deep: the named references of a fixed
// table (case-sensitive; "&nbsp;" gives a plain space) and decimal or hexadecimal
// numeric ones. A reference that does not decode stays as written. Takes the text
// by value and hands it back untouched, without a copy, when it holds no "&".
std::string decode_entities(std::string text);

// Plain text for a reader of markup: & < > " ' as entities, everything else as
// it is, so no tag or reference of the text's own takes effect.
std::string escape_entities(std::string_view text);

// Runs of white space as one space, other control characters dropped, at most
// `max_chars` characters (spaces included), no space at either end.
std::string collapse_whitespace(std::string_view text, std::size_t max_chars);

// strip_tags in Plain mode, then decode_entities.
std::string plain_text(std::string_view text);

// strip_tags in EveryTag mode, then decode_entities.
std::string plain_text_keep_breaks(std::string_view text);

// The text cut to 8 × `max_chars` bytes first (bounding the work on huge inputs),
// then plain_text, then collapse_whitespace with `max_chars`.
std::string plain_text_limited(std::string_view text, std::size_t max_chars);

}  // namespace larkspin::markup
