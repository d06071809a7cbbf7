#pragma once
// Character properties from ICU's data. Any thread.

namespace larkspin::unicode {

// A letter or a digit (ICU's u_isalnum: general categories L* and Nd).
bool is_alphanumeric(char32_t c) noexcept;

// A character of the Alphabetic property (letters, and the vowel signs and other
// marks that belong to words) or one with a numeric value.
bool is_alphabetic_or_numeric(char32_t c) noexcept;

}  // namespace larkspin::unicode
