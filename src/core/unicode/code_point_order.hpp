#pragma once
// Code-point order of UTF-16 text, for sorts that must agree with the byte order
// of the same texts in UTF-8. Any thread.
#include <string_view>

namespace larkspin::unicode {

// Negative, zero or positive as `a` sorts before, with or after `b`.
int compare_code_point_order(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace larkspin::unicode
