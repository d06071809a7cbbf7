#pragma once
// Character properties from ICU's data. Any thread.

namespace larkspin::unicode {

// A letter or a digit (ICU's u_isalnum: general categories L* and Nd).
bool is_alphanumeric(char32_t c) noexcept;

}  // namespace larkspin::unicode
