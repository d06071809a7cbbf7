/*
 * Reads UTF-8 one code point at a time and reduces accented letters to their base letters.
 * base_letter tries the canonical decomposition first and then a fixed table for what remains.
 * next_code_point is the decoder whose results can be fed to it, and every call moves the position
 * forward, even on broken input.
 */
#include "core/text/fold.hpp"

#include "core/unicode/normalize.hpp"

namespace larkspin::text {

// Only lower-case letters are listed, so "Ø" comes back unchanged while "ø" gives "o".
char32_t base_letter_table(char32_t c) {
    switch (c) {
        case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'ā': case U'ą': return U'a';
        case U'ç': case U'ć': case U'č': return U'c';
        case U'è': case U'é': case U'ê': case U'ë': case U'ē': case U'ę': case U'ě': return U'e';
        case U'ì': case U'í': case U'î': case U'ï': case U'ī': case U'ı': return U'i';
        case U'ñ': case U'ń': return U'n';
        case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ø': case U'ō': return U'o';
        case U'ù': case U'ú': case U'û': case U'ü': case U'ū': return U'u';
        case U'ý': case U'ÿ': return U'y';
        case U'ś': case U'š': return U's';
        case U'ź': case U'ż': case U'ž': return U'z';
        case U'đ': return U'd';
        case U'ħ': return U'h';
        case U'ł': return U'l';
        case U'ŧ': return U't';
        default: return c;
    }
}

char32_t base_letter(char32_t c) {
    if (c < 0x80) return c;
    const unicode::Decomposition parts = unicode::canonical_decomposition(c);
    if (parts.size > 0) {
        bool rest_are_marks = true;
        for (std::size_t i = 1; i < parts.size; ++i)
            if (!is_dropped_mark(parts.points[i])) rest_are_marks = false;
        // A decomposition is used only if everything after the first point is a dropped mark.
        // U+304C ends in U+3099, which is not one, so it stays whole; "ǿ" becomes "ø" here and "o"
        // in the table.
        if (rest_are_marks) c = parts.points[0];
    }
    // The table is written in lower case: callers that fold case do it first.
    return base_letter_table(c);
}

// `pos` must be below text.size(), because the lead byte is read without a check.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0, C1 and F5 upward can start no valid sequence, so they fall through to the one-byte
    // replacement.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < need; ++k, ++i) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
            // The byte that broke the sequence stays unread: E2 82 41 gives U+FFFD, and the next
            // call returns "A".
            pos = i;  // a truncated sequence is one replacement character
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
        // Reject overlong and surrogate forms as early as the second byte allows.
        if (k == 0) {
            // After these leads only part of the continuation range is valid: E0 80 would be
            // overlong and ED A0 a surrogate.
            if ((lead == 0xE0 && byte(i) < 0xA0) || (lead == 0xED && byte(i) > 0x9F) ||
                (lead == 0xF0 && byte(i) < 0x90) || (lead == 0xF4 && byte(i) > 0x8F)) {
                pos = i;
                return 0xFFFD;
            }
        }
    }
    pos = i;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace larkspin::text
