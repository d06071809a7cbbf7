/*
 * Decodes bytes of a named character set into UTF-8 and guesses character sets through ICU.
 * Decoding goes through UTF-16: ICU's converter fills a buffer of units, which is then re-encoded
 * by hand so that the size limit and the malformed policy apply to each code point. The policy
 * therefore acts twice, once in the converter's callback and once on unpaired surrogates. ICU
 * handles are opened per call and closed by their owning pointers on every return path.
 */
#include "core/unicode/charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <memory>

#include "core/base/utf8.hpp"

namespace larkspin::unicode {
namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

struct DetectorClose {
    void operator()(UCharsetDetector* detector) const noexcept { ucsdet_close(detector); }
};
using Detector = std::unique_ptr<UCharsetDetector, DetectorClose>;

// The UTF-16 units of the whole input, or none on a converter error. Most
// character sets make at most one unit per byte; a larger need is met by a
// second, larger attempt.
std::optional<std::vector<UChar>> to_utf16(UConverter* converter, std::string_view bytes) {
    std::vector<UChar> units;
    // The extra 16 units keep the buffer non-empty for empty input. For 100 bytes the attempts
    // have room for 116 units, then 232, and so on.
    for (std::size_t capacity = bytes.size() + 16;; capacity *= 2) {
        // Each attempt starts from the first byte again, so the state and pending output left by
        // an overflowing attempt must be dropped, or they would leak into the next one.
        ucnv_resetToUnicode(converter);
        units.resize(capacity);
        UChar* target = units.data();
        const char* source = bytes.data();
        UErrorCode status = U_ZERO_ERROR;
        // The flush argument is true because this is the whole input: a sequence cut off at the
        // end counts as malformed instead of being held back for more bytes.
        ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, bytes.data() + bytes.size(), nullptr,
                       true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) return std::nullopt;
        units.resize(static_cast<std::size_t>(target - units.data()));
        return units;
    }
}

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// UTF-16 to UTF-8. An unpaired surrogate is U+FFFD, or a failure when decoding
// stops at anything malformed.
std::optional<std::string> to_utf8(const std::vector<UChar>& units, Malformed on_malformed, std::size_t max_bytes) {
    std::string out;
    // Three bytes per unit is enough for any text: a lone unit takes at most three, and a
    // surrogate pair takes four for its two units.
    out.reserve(std::min(units.size() * 3, max_bytes));
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of i
            // skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (on_malformed == Malformed::Stop) return std::nullopt;
            c = 0xFFFD;
        }
        // out.size() never passes max_bytes, so the subtraction cannot wrap. Text of exactly
        // max_bytes still fits.
        if (utf8_length(c) > max_bytes - out.size()) return std::nullopt;
        base::append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::optional<std::string> decode(std::string_view bytes, const char* charset, Malformed on_malformed,
                                  std::size_t max_bytes) {
    // ICU takes a null name to mean the platform's default converter, which would make the result
    // depend on the machine.
    if (charset == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(charset, &status));
    if (U_FAILURE(status)) return std::nullopt;
    // Replace needs no call, as substitution is what a newly opened ICU converter does.
    if (on_malformed == Malformed::Stop) {
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    const auto units = to_utf16(converter.get(), bytes);
    if (!units) return std::nullopt;
    return to_utf8(*units, on_malformed, max_bytes);
}

std::vector<std::string> detect_charsets(std::string_view bytes) {
    std::vector<std::string> names;
    UErrorCode status = U_ZERO_ERROR;
    Detector detector(ucsdet_open(&status));
    if (U_FAILURE(status)) return names;
    // The detector refers to the caller's bytes without copying them, so they must stay unchanged
    // until detection is done. A failure here is caught by the check after ucsdet_detectAll, which
    // does nothing on a failed status.
    ucsdet_setText(detector.get(), bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
    std::int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status)) return names;
    for (std::int32_t i = 0; i < count; ++i) {
        // A status of its own lets one unreadable name be skipped without losing the other
        // guesses. Names are copied because the matches belong to the detector.
        UErrorCode name_status = U_ZERO_ERROR;
        if (const char* name = ucsdet_getName(matches[i], &name_status); U_SUCCESS(name_status) && name)
            names.emplace_back(name);
    }
    return names;
}

}  // namespace larkspin::unicode
