#pragma once
// Character properties from ICU's data. Any thread.

namespace larkspin::unicode {

// A letter or a digit (ICU's u_isalnum: general categories L* and Nd).
bool is_alphanumeric(char32_t c) noexcept;

// A character with the Alphabetic property or a number (general categories Nd,
// Nl and No): the characters that make up the words of a name.
bool is_alphabetic_or_numeric(char32_t c) noexcept;

}  // namespace larkspin::unicode
