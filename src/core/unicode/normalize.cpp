/*
 * Breaks single code points and whole UTF-16 texts into canonical decompositions, both through one
 * shared ICU normalizer. If that normalizer cannot be had, the first gives an empty result and the
 * second returns its input.
 */
#include "core/unicode/normalize.hpp"

#include <unicode/unorm2.h>
#include <unicode/utf16.h>

namespace larkspin::unicode {
namespace {

const UNormalizer2* nfd_instance() noexcept {
    UErrorCode status = U_ZERO_ERROR;
    // Fetched once, on the first call. ICU owns this instance, so it must not be closed.
    static const UNormalizer2* normalizer = unorm2_getNFDInstance(&status);
    return normalizer;
}

}  // namespace

Decomposition canonical_decomposition(char32_t c) noexcept {
    Decomposition out;
    const UNormalizer2* normalizer = nfd_instance();
    if (normalizer == nullptr) return out;
    UChar buffer[16];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        unorm2_getDecomposition(normalizer, static_cast<UChar32>(c), buffer, 16, &status);
    // ICU answers a negative length for a code point without a decomposition. "é" gives two units,
    // "e" and U+0301.
    if (U_FAILURE(status) || length <= 0) return out;
    for (std::int32_t i = 0; i < length && out.size < out.points.size();) {
        UChar32 next = 0;
        U16_NEXT(buffer, i, length, next);
        out.points[out.size++] = static_cast<char32_t>(next);
    }
    return out;
}

std::u16string nfd(std::u16string_view text) {
    const UNormalizer2* normalizer = nfd_instance();
    if (normalizer == nullptr) return std::u16string(text);
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // Some letters need four units: nine of U+1F82 get 9 * 3 + 8 = 35 but need 36, so the exact
    // size from the first call is used for a second.
    std::u16string out(text.size() * 3 + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t needed = unorm2_normalize(normalizer, source, length, reinterpret_cast<UChar*>(out.data()),
                                           static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(needed), u'\0');
        status = U_ZERO_ERROR;
        needed = unorm2_normalize(normalizer, source, length, reinterpret_cast<UChar*>(out.data()), needed, &status);
    }
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

}  // namespace larkspin::unicode
