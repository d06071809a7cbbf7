/*
 * Answers two questions about characters from ICU's property data, without state.
 */
#include "core/unicode/properties.hpp"

#include <unicode/uchar.h>

namespace larkspin::unicode {

bool is_alphanumeric(char32_t c) noexcept { return u_isalnum(static_cast<UChar32>(c)) != 0; }

// Wider than is_alphanumeric: "²" (category No) passes here but not there.
bool is_alphabetic_or_numeric(char32_t c) noexcept {
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(code);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace larkspin::unicode
