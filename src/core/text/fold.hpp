#pragma once
// Accent and case folding shared by the FOLD collation and the search index's
// tokenizer, so that what sorts together also matches together.
#include <string>
#include <string_view>

namespace larkspin::text {

// The base letter of one code point: its canonical decomposition without the
// combining marks, then the base-letter table (ø → o, ł → l, đ → d ...). Case is
// kept. Code points without either stay as they are.
char32_t base_letter(char32_t c);

// Replaces the letters of the base-letter table that have no canonical
// decomposition (applied after lower-casing; ø, ı, đ, ħ, ł, ŧ and the others).
char32_t base_letter_table(char32_t c);

// Combining marks the folding drops: U+0300–036F, U+1AB0–1AFF, U+1DC0–1DFF,
// U+20D0–20FF and U+FE20–FE2F.
constexpr bool is_dropped_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Reads one code point at `pos` (advancing it); an invalid sequence reads as
// U+FFFD and advances past its longest valid-looking prefix (at least one byte),
// the usual "maximal subpart" replacement.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace larkspin::text
