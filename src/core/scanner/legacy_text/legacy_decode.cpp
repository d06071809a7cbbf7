#include "core/scanner/legacy_text/legacy_decode.hpp"

#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

namespace larkspin::scanner::legacy_text {
namespace {

struct DecodeConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using DecodeConverter = std::unique_ptr<UConverter, DecodeConverterClose>;

// The converters the encoding guess decodes with, so a text the guess accepted
// decodes here too.
const char* legacy_converter_name(text_encoding::LegacyEncoding encoding) {
    switch (encoding) {
        case text_encoding::LegacyEncoding::Gbk: return "gb18030";
        case text_encoding::LegacyEncoding::Big5: return "Big5-HKSCS";
        case text_encoding::LegacyEncoding::ShiftJis: return "windows-31j";
        case text_encoding::LegacyEncoding::EucKr: return "windows-949";
    }
    return "gb18030";
}

}  // namespace

std::optional<std::string> decode_strict(std::string_view bytes, text_encoding::LegacyEncoding encoding) {
    UErrorCode status = U_ZERO_ERROR;
    DecodeConverter converter(ucnv_open(legacy_converter_name(encoding), &status));
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // No sequence of these encodings makes more UTF-16 units than it has bytes.
    std::vector<UChar> units(bytes.size() + 1);
    const int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8(nullptr, 0, &needed, units.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), needed, &needed, units.data(), length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace larkspin::scanner::legacy_text
