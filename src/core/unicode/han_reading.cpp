#include "core/unicode/han_reading.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

namespace larkspin::unicode {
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

bool is_han(char32_t c) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

namespace {

std::optional<std::string> transliterated_reading(char32_t han) {
    icu::Transliterator* translit = han_latin();
    if (translit == nullptr) return std::nullopt;
    icu::UnicodeString one(static_cast<UChar32>(han));
    translit->transliterate(one);
    // A character the transliterator does not know comes back unchanged.
    if (one.length() == 0 || is_han(static_cast<char32_t>(one.char32At(0)))) return std::string();
    return plain_reading(one);
}

}  // namespace

std::optional<std::string> han_reading(char32_t han) {
    // A rule match costs far more than the look-up, and a library's titles
    // repeat a few thousand characters at most, so each thread keeps the
    // readings it has worked out.
    thread_local std::unordered_map<char32_t, std::optional<std::string>> known;
    if (const auto found = known.find(han); found != known.end()) return found->second;
    auto reading = transliterated_reading(han);
    known.emplace(han, reading);
    return reading;
}

}  // namespace larkspin::unicode
