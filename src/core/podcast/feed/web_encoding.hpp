#pragma once
// The encodings of the web's encoding list and their labels: how a label written in
// a document (an XML declaration, a charset parameter) names an encoding.
#include <optional>
#include <string_view>

namespace larkspin::feed {

enum class WebEncoding : unsigned char {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined
};

// The encoding a label names, after trimming ASCII white space and ignoring ASCII
// case; none for an unknown label.
std::optional<WebEncoding> encoding_for_label(std::string_view label) noexcept;

// The encoding's canonical name in lower case ("windows-1252", "utf-16le").
std::string_view encoding_name(WebEncoding encoding) noexcept;

}  // namespace larkspin::feed
