/*
 * Decodes in two steps through ICU, from the legacy bytes to UTF-16 and from there to UTF-8. The
 * converter is opened by the name legacy_encoding_name gives, which the guessing code also
 * compares with detector results, so a changed spelling affects both.
 */
#include "core/scanner/legacy_text/legacy_decode.hpp"

#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

namespace larkspin::scanner::text_encoding {
namespace {

struct DecodeConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using DecodeConverter = std::unique_ptr<UConverter, DecodeConverterClose>;

}  // namespace

std::string_view legacy_encoding_name(LegacyEncoding encoding) {
    switch (encoding) {
        case LegacyEncoding::Gbk: return "GBK";
        case LegacyEncoding::Big5: return "Big5";
        case LegacyEncoding::ShiftJis: return "Shift_JIS";
        case LegacyEncoding::EucKr: return "EUC-KR";
    }
    // Reached only by a value outside the enumerators.
    return "GBK";
}

std::optional<std::string> decode_strict(std::string_view bytes, LegacyEncoding encoding) {
    UErrorCode status = U_ZERO_ERROR;
    DecodeConverter converter(ucnv_open(std::string(legacy_encoding_name(encoding)).c_str(), &status));
    if (U_FAILURE(status)) return std::nullopt;
    // ICU's default callback would substitute U+FFFD and report success. With the stop callback, a
    // GBK lead byte C4 with nothing after it makes the conversion fail.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // One byte never makes more than one UTF-16 unit in these encodings.
    std::vector<UChar> units(bytes.size() + 1);
    const int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        if (status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    }
    status = U_ZERO_ERROR;
    int32_t needed = 0;
    // Measures only: with no buffer, ICU reports the overflow error and sets needed, so that error
    // is expected here.
    u_strToUTF8(nullptr, 0, &needed, units.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    // The reset is required, because ICU returns at once when status already holds a failure.
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), needed, &needed, units.data(), length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace larkspin::scanner::text_encoding
