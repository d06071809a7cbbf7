#pragma once
// The Latin (pinyin) reading of Han characters, through ICU's Han-Latin
// transliterator. Any thread: each thread works on its own copy of the
// transliterator, built from one shared prototype on first use. Building the
// prototype parses ICU's Han-Latin rules, about a tenth of a second, and every
// thread that needs a reading meanwhile waits for it.
#include <optional>
#include <string>

namespace larkspin::unicode {

// Whether the character belongs to the Han script.
bool is_han(char32_t c) noexcept;

// The reading of one Han character as plain lower-case letters: tone marks and
// spaces dropped, but the diaeresis of ü and the circumflex of ê kept, as they are
// part of the letter. Empty when the transliterator does not know the character;
// none when ICU's Han-Latin rules cannot be loaded.
std::optional<std::string> han_reading(char32_t han);

}  // namespace larkspin::unicode
