#pragma once
// Case mapping, locale-neutral: ICU's root-locale full mappings, so "ß" upper-cases
// to "SS" and "İ" lower-cases to "i̇" whatever the process's locale says. Any thread.
#include <string>
#include <string_view>

namespace larkspin::unicode {

// The full lower-case form of UTF-8 text; invalid bytes read as U+FFFD.
std::string to_lower(std::string_view text);
// The full upper-case form of UTF-8 text; invalid bytes read as U+FFFD.
std::string to_upper(std::string_view text);
// The full lower-case form of UTF-16 text (unpaired surrogates stay as they are);
// the text itself when the mapping fails.
std::u16string to_lower(std::u16string_view text);

// Appends the full lower-case form of one code point, taken without context, as
// UTF-8. A value that is no scalar value (a surrogate, or above U+10FFFF) appends
// nothing.
void append_lower(std::string& out, char32_t c);
// The simple (one-to-one) lower-case mapping of one code point.
char32_t simple_lower(char32_t c) noexcept;

}  // namespace larkspin::unicode
