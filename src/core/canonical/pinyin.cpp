/*
 * Collects syllables and initials in one pass and joins them with a space at the end.
 */
#include "core/canonical/pinyin.hpp"

#include "core/text/fold.hpp"
#include "core/unicode/han_reading.hpp"

namespace larkspin::canonical {

std::optional<std::string> pinyin_blob(std::string_view text) {
    std::string syllables;
    std::string initials;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = text::next_code_point(text, pos);
        if (!unicode::is_han(c)) continue;
        auto reading = unicode::han_reading(c);
        // A missing reading ends the call without a blob, whatever was collected before; an empty
        // reading only skips its character.
        if (!reading) return std::nullopt;
        if (reading->empty()) continue;
        syllables += *reading;
        // The first letter, which may be a two-byte letter such as ê.
        const auto first = static_cast<unsigned char>((*reading)[0]);
        // The lead byte gives the letter's UTF-8 length: ê starts with 0xC3, so two bytes are
        // taken.
        const std::size_t width = first < 0x80 ? 1 : (first < 0xE0 ? 2 : (first < 0xF0 ? 3 : 4));
        initials += reading->substr(0, width);
    }
    if (syllables.empty()) return std::nullopt;
    return syllables + " " + initials;
}

}  // namespace larkspin::canonical
