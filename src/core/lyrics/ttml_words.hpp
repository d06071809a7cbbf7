#pragma once
// Word splitting of the TTML lyrics reader for word-timed lines: one timed span's
// text becomes words, and a span that continues a word without a space in
// between (syllable timing) is marked as joined to it.
#include <string_view>
#include <vector>

#include "core/lyrics/word.hpp"

namespace larkspin::lyrics {

// Appends the white-space separated pieces of `text` to `words`, untimed (the
// reader fills the times from the span). Every piece but the last is followed by
// a space, so not joined; the last is joined unless `text` ends in white space.
// When `text` begins with white space the word already last in `words` is no
// longer joined. White space is the Unicode White_Space property.
void ttml_split_words(std::string_view text, std::vector<Word>& words);

}  // namespace larkspin::lyrics
