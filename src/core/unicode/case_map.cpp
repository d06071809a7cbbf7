/*
 * Converts text to lower or upper case through ICU, with UTF-8 strings making a round trip through
 * UTF-16 and UTF-16 strings mapped directly between buffers. The UTF-16 path guesses the output
 * size and runs again with the exact size when the guess was short. Single code points have two
 * routes: a full mapping that may append several code points, and a simple one that yields exactly
 * one.
 */
#include "core/unicode/case_map.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "core/base/utf8.hpp"

namespace larkspin::unicode {
namespace {

icu::UnicodeString from_utf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The root locale's ID for the C string functions.
constexpr const char* kRootLocale = "";

}  // namespace

std::string to_lower(std::string_view text) { return to_utf8(from_utf8(text).toLower(icu::Locale::getRoot())); }

std::string to_upper(std::string_view text) { return to_utf8(from_utf8(text).toUpper(icu::Locale::getRoot())); }

std::u16string to_lower(std::u16string_view text) {
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // A mapping can lengthen the text: "İ" is one unit and becomes two. Nine of them get 9 + 8 =
    // 17 units but need 18, so ICU reports an overflow and the exact size, and the second call
    // uses that.
    std::u16string out(text.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()),
                                       source, length, kRootLocale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(needed), u'\0');
        // ICU functions return at once when the status already holds a failure, so it must be
        // cleared before the retry.
        status = U_ZERO_ERROR;
        needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), needed, source, length, kRootLocale, &status);
    }
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

void append_lower(std::string& out, char32_t c) {
    // Surrogates must be turned away here, as the UTF-16 written below would otherwise hold an
    // unpaired one.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    UChar in[2];
    std::int32_t in_length = 0;
    UBool error = false;  // cannot be set: c is a scalar value
    U16_APPEND(in, in_length, 2, static_cast<UChar32>(c), error);
    (void)error;
    // One code point lower-cases to at most three.
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    // With no neighbours to look at, a capital sigma always becomes "σ", while to_lower may give
    // "ς" at the end of a word.
    const std::int32_t n = u_strToLower(lowered, 8, in, in_length, kRootLocale, &status);
    if (U_FAILURE(status) || n > 8) {
        base::append_utf8(out, c);
        return;
    }
    // U16_NEXT moves i by one or two units. For "İ" the loop appends "i" and then U+0307.
    for (std::int32_t i = 0; i < n;) {
        UChar32 cp = 0;
        U16_NEXT(lowered, i, n, cp);
        base::append_utf8(out, static_cast<char32_t>(cp));
    }
}

// Differs from append_lower where the full mapping is longer: "İ" gives just "i" here.
char32_t simple_lower(char32_t c) noexcept { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

}  // namespace larkspin::unicode
