/*
 * Narrows the four legacy encodings down in stages, cheapest test first. Any text with a
 * Western-looking letter pattern, or too little double-byte evidence in the whole set, ends the
 * guess before anything is decoded. Each encoding must then decode every text strictly into East
 * Asian characters. A single survivor is the answer, and ICU's detector is asked only when several
 * remain. The functions share no state; each works on the raw bytes or on the decoded UTF-8 passed
 * to it.
 */
#include "core/scanner/legacy_text/guess_encoding.hpp"

#include <array>
#include <memory>
#include <string_view>

#include <unicode/ucsdet.h>

namespace larkspin::scanner::text_encoding {
namespace {

// The order shows no preference: one fitting encoding wins wherever it stands, and among several
// the detector's ranking decides. An encoding not listed here is never tried.
constexpr std::array kGuessOrder{LegacyEncoding::Gbk, LegacyEncoding::Big5, LegacyEncoding::ShiftJis,
                                 LegacyEncoding::EucKr};

// Both ends are inclusive.
struct GuessRange {
    char32_t first;
    char32_t last;
};

// Punctuation, kana, hangul and CJK blocks East Asian text is written in.
constexpr std::array kGuessRanges{
    GuessRange{0x2010, 0x203B}, GuessRange{0x3000, 0x30FF}, GuessRange{0x3130, 0x318F},
    GuessRange{0x31F0, 0x31FF}, GuessRange{0x3400, 0x4DBF}, GuessRange{0x4E00, 0x9FFF},
    GuessRange{0xAC00, 0xD7A3}, GuessRange{0xF900, 0xFAFF}, GuessRange{0xFF00, 0xFFEF},
    GuessRange{0x20000, 0x2FFFF},
};

bool guess_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A letter, a byte from 0xDF up, a letter: "café", "Müller" in Latin-1.
bool guess_looks_western(const std::string& text) {
    // Writing the bound as i + 2 < size keeps texts shorter than three bytes out without an
    // unsigned underflow.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        const auto c = static_cast<unsigned char>(text[i + 2]);
        if (guess_ascii_letter(a) && b >= 0xDF && guess_ascii_letter(c)) return true;
    }
    return false;
}

bool guess_has_double_byte_shape(const std::vector<std::string>& texts) {
    std::size_t pairs = 0;
    for (const auto& text : texts) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // In Latin-1 these values are control codes, so one is evidence enough. Shift_JIS 82
            // A0 passes on its first byte.
            if (c >= 0x80 && c <= 0x9F) return true;
        }
        for (std::size_t i = 0; i + 1 < text.size();) {
            if ((static_cast<unsigned char>(text[i]) & 0x80) != 0 && (static_cast<unsigned char>(text[i + 1]) & 0x80) != 0) {
                ++pairs;
                // Pairs do not overlap: C4 E3 BA C3 counts two, C4 E3 BA only one. The count runs
                // across all texts, so two texts with one pair each are enough, but a pair never
                // spans two texts.
                i += 2;
            } else {
                ++i;
            }
        }
    }
    return pairs >= 2;
}

// Whether every non-ASCII character of a UTF-8 text lies in the ranges above.
bool guess_all_east_asian(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // Keeps the payload bits of the lead byte, then adds six per continuation byte: E4 BD A0
        // gives 4, 0x13D, 0x4F60. The input comes from decode_strict, so malformed UTF-8 is not
        // diagnosed here.
        char32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        bool inside = false;
        for (const auto& range : kGuessRanges) inside = inside || (cp >= range.first && cp <= range.last);
        if (!inside) return false;
        i += len;
    }
    return true;
}

struct GuessDetectorClose {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// ICU's detector also ranks Western and Unicode encodings, and on a few dozen
// bytes often ranks one of them first; its guess among the East Asian legacy
// encodings is its best-ranked match from that family.
bool guess_east_asian_family(std::string_view name) {
    return name == "GB18030" || name == "Big5" || name == "Shift_JIS" || name == "EUC-KR" || name == "EUC-JP" ||
           name == "ISO-2022-CN" || name == "ISO-2022-JP" || name == "ISO-2022-KR";
}

std::optional<LegacyEncoding> guess_by_detector(const std::vector<std::string>& texts,
                                                const std::vector<LegacyEncoding>& candidates) {
    std::string joined;
    for (const auto& text : texts) {
        // The space keeps the last byte of one text from pairing with the first byte of the next.
        if (!joined.empty()) joined.push_back(' ');
        joined += text;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, GuessDetectorClose> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) return std::nullopt;
    // ICU keeps a pointer to these bytes instead of copying them, so joined must stay unchanged
    // and outlive the detector.
    ucsdet_setText(detector.get(), joined.data(), static_cast<int32_t>(joined.size()), &status);
    int32_t count = 0;
    // The array and its matches belong to the detector and are not freed here. ICU calls do
    // nothing once status holds a failure, so the check below also covers ucsdet_setText.
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || matches == nullptr) return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        if (U_FAILURE(status) || name == nullptr) return std::nullopt;
        std::string_view guessed(name);
        if (!guess_east_asian_family(guessed)) continue;
        // The detector reports the GBK family by its superset's name.
        if (guessed == "GB18030") guessed = "GBK";
        for (auto candidate : candidates) {
            if (legacy_encoding_name(candidate) == guessed) return candidate;
        }
        // Only the best-ranked East Asian match counts. If it is EUC-JP, or an encoding that
        // already failed to fit, the result is none and lower matches are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<LegacyEncoding> guess_legacy_encoding(const std::vector<std::string>& texts) {
    if (texts.empty()) return std::nullopt;
    for (const auto& text : texts) {
        // One such text rules out the whole tag, since the guess covers all its texts together.
        if (guess_looks_western(text)) return std::nullopt;
    }
    if (!guess_has_double_byte_shape(texts)) return std::nullopt;
    std::vector<LegacyEncoding> candidates;
    for (auto encoding : kGuessOrder) {
        bool fits = true;
        for (const auto& text : texts) {
            auto decoded = decode_strict(text, encoding);
            if (!decoded || !guess_all_east_asian(*decoded)) {
                fits = false;
                break;
            }
        }
        if (fits) candidates.push_back(encoding);
    }
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return candidates.front();
    return guess_by_detector(texts, candidates);
}

}  // namespace larkspin::scanner::text_encoding
