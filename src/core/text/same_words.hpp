#pragma once
// Comparing two texts word by word: how much white space stands before, between
// or after the words does not matter, letter case does.
#include <string_view>

namespace larkspin::text {

// True when both texts hold the same words in the same order; a word is a
// maximal run of characters that are not Unicode white space.
bool same_words(std::string_view a, std::string_view b);

}  // namespace larkspin::text
