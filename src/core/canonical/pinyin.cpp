#include "core/canonical/pinyin.hpp"

#include <memory>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

namespace larkspin::canonical {
namespace {

// Building the Han-Latin transliterator loads large rule data, so it is built
// once; each thread then works on its own clone, as a transliterator may not be
// used from two threads at once.
const icu::Transliterator* han_latin_prototype() {
    static std::once_flag once;
    static std::unique_ptr<icu::Transliterator> prototype;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        if (U_SUCCESS(status)) prototype = std::move(made);
    });
    return prototype.get();
}

icu::Transliterator* han_latin() {
    thread_local std::unique_ptr<icu::Transliterator> mine;
    if (!mine) {
        const auto* prototype = han_latin_prototype();
        if (prototype == nullptr) return nullptr;
        mine.reset(prototype->clone());
    }
    return mine.get();
}

bool is_han(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// The reading as plain lower-case letters: tone marks go, but the diaeresis of ü
// and the circumflex of ê are part of the letter and stay.
std::string plain_reading(const icu::UnicodeString& latin) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfd = icu::Normalizer2::getNFDInstance(status);
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString decomposed = nfd->normalize(latin, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString kept;
    UChar32 previous = 0;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK) {
            const bool umlaut = c == 0x0308 && (previous == u'u' || previous == u'U');
            const bool circumflex = c == 0x0302 && (previous == u'e' || previous == u'E');
            if (umlaut || circumflex) kept.append(c);
            continue;
        }
        if (u_isspace(c)) continue;
        kept.append(c);
        previous = c;
    }
    icu::UnicodeString composed = nfc->normalize(kept, status);
    if (U_FAILURE(status)) return {};
    composed.toLower(icu::Locale::getRoot());
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace

std::optional<std::string> pinyin_blob(std::string_view text) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::Transliterator* translit = nullptr;
    std::string syllables;
    std::string initials;
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        if (!is_han(c)) continue;
        if (translit == nullptr) translit = han_latin();
        if (translit == nullptr) return std::nullopt;
        icu::UnicodeString one(c);
        translit->transliterate(one);
        // A character the converter does not know comes back unchanged.
        if (one.length() == 0 || is_han(one.char32At(0))) continue;
        std::string reading = plain_reading(one);
        if (reading.empty()) continue;
        syllables += reading;
        // The first letter, which may be a two-byte letter such as ê.
        const auto first = static_cast<unsigned char>(reading[0]);
        const std::size_t width = first < 0x80 ? 1 : (first < 0xE0 ? 2 : (first < 0xF0 ? 3 : 4));
        initials += reading.substr(0, width);
    }
    if (syllables.empty()) return std::nullopt;
    return syllables + " " + initials;
}

}  // namespace larkspin::canonical
