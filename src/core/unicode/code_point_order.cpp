/*
 * Compares UTF-16 by code point, so U+FFFD sorts before U+10000 although the latter starts with
 * the smaller unit 0xD800, and reduces the answer to -1, 0 or 1.
 */
#include "core/unicode/code_point_order.hpp"

#include <unicode/ustring.h>

namespace larkspin::unicode {

int compare_code_point_order(std::u16string_view a, std::u16string_view b) noexcept {
    const std::int32_t order =
        u_strCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<std::int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(b.data()), static_cast<std::int32_t>(b.size()), true);
    return (order > 0) - (order < 0);
}

}  // namespace larkspin::unicode
