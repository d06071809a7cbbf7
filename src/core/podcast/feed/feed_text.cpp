#include "core/podcast/feed/feed_text.hpp"

#include <string_view>

#include "core/base/utf8.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/podcast/feed/web_encoding.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/charset.hpp"

namespace larkspin::feed {

namespace {

constexpr std::size_t kLargestFeed = 32 * 1024 * 1024;
constexpr std::size_t kLargestText = 64 * 1024 * 1024;
constexpr std::size_t kDeclarationWindow = 256;

struct EncodedBody {
    WebEncoding encoding = WebEncoding::Utf8;
    std::string_view bytes;  // without the byte-order mark
};

EncodedBody by_byte_order_mark(std::string_view bytes) noexcept {
    if (bytes.starts_with("\xEF\xBB\xBF")) return {WebEncoding::Utf8, bytes.substr(3)};
    if (bytes.starts_with("\xFF\xFE")) return {WebEncoding::Utf16Le, bytes.substr(2)};
    if (bytes.starts_with("\xFE\xFF")) return {WebEncoding::Utf16Be, bytes.substr(2)};
    return {WebEncoding::Utf8, bytes};
}

// The label of `encoding="…"` in an XML declaration at the start of the document.
// Only ASCII is matched, so reading the bytes as they are finds what a lossy UTF-8
// reading of them would.
std::optional<WebEncoding> declared_encoding(std::string_view bytes) noexcept {
    const std::string_view head = text::trim_start_white_space(bytes.substr(0, kDeclarationWindow));
    if (!head.starts_with("<?xml")) return std::nullopt;
    const std::size_t close = head.find("?>");
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view declaration = head.substr(0, close);
    const std::size_t word = declaration.find("encoding");
    if (word == std::string_view::npos) return std::nullopt;
    std::string_view rest = text::trim_start_white_space(declaration.substr(word + 8));
    if (!rest.starts_with('=')) return std::nullopt;
    rest = text::trim_start_white_space(rest.substr(1));
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return std::nullopt;
    const std::size_t end = rest.find(rest.front(), 1);
    if (end == std::string_view::npos) return std::nullopt;
    const auto named = encoding_for_label(rest.substr(1, end - 1));
    // The declaration was just read as single bytes, so the document is not UTF-16
    // whatever it says; decoding it as UTF-16 would turn every pair of letters into
    // one foreign character and call that success.
    if (named == WebEncoding::Utf16Le || named == WebEncoding::Utf16Be) return WebEncoding::Utf8;
    return named;
}

// Single-byte encodings that are Latin-1 except for one run of bytes: the run's
// characters are given, every other byte stands for the code point of its value.
struct LatinVariant {
    unsigned char first;  // the first byte of the run
    std::span<const char16_t> run;
};

// windows-1252 as the web decodes it: the bytes that the code page leaves undefined
// stand for the C1 controls of the same value, so every byte decodes.
constexpr char16_t kWindows1252Run[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ISO-8859-16 from 0xA0 on; the system's ICU data does not carry this table.
constexpr char16_t kIso8859_16Run[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218,
    0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D,
    0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB,
    0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6,
    0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC,
    0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

std::string decode_latin_variant(std::string_view bytes, LatinVariant variant) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const bool in_run = b >= variant.first && std::size_t{b} - variant.first < variant.run.size();
        base::append_utf8(out, in_run ? variant.run[b - variant.first] : char32_t{b});
    }
    return out;
}

std::string decode_user_defined(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        base::append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780u + b - 0x80u});
    }
    return out;
}

// The ICU converter that decodes the encoding as the web does, for the encodings
// not decoded by hand.
const char* icu_converter_name(WebEncoding encoding) noexcept {
    switch (encoding) {
        case WebEncoding::Ibm866: return "IBM866";
        case WebEncoding::Iso8859_2: return "ISO-8859-2";
        case WebEncoding::Iso8859_3: return "ISO-8859-3";
        case WebEncoding::Iso8859_4: return "ISO-8859-4";
        case WebEncoding::Iso8859_5: return "ISO-8859-5";
        case WebEncoding::Iso8859_6: return "ISO-8859-6";
        case WebEncoding::Iso8859_7: return "ISO-8859-7";
        case WebEncoding::Iso8859_8:
        case WebEncoding::Iso8859_8I: return "ISO-8859-8";
        case WebEncoding::Iso8859_10: return "ISO-8859-10";
        case WebEncoding::Iso8859_13: return "ISO-8859-13";
        case WebEncoding::Iso8859_14: return "ISO-8859-14";
        case WebEncoding::Iso8859_15: return "ISO-8859-15";
        case WebEncoding::Koi8R: return "KOI8-R";
        case WebEncoding::Koi8U: return "KOI8-U";
        case WebEncoding::Macintosh: return "macintosh";
        case WebEncoding::Windows874: return "windows-874";
        case WebEncoding::Windows1250: return "windows-1250";
        case WebEncoding::Windows1251: return "windows-1251";
        case WebEncoding::Windows1253: return "windows-1253";
        case WebEncoding::Windows1254: return "windows-1254";
        case WebEncoding::Windows1255: return "windows-1255";
        case WebEncoding::Windows1256: return "windows-1256";
        case WebEncoding::Windows1257: return "windows-1257";
        case WebEncoding::Windows1258: return "windows-1258";
        case WebEncoding::XMacCyrillic: return "x-mac-cyrillic";
        // The web's GBK decoder is its gb18030 decoder.
        case WebEncoding::Gbk:
        case WebEncoding::Gb18030: return "GB18030";
        case WebEncoding::Big5: return "Big5-HKSCS";
        case WebEncoding::EucJp: return "EUC-JP";
        case WebEncoding::Iso2022Jp: return "ISO-2022-JP";
        case WebEncoding::ShiftJis: return "Shift_JIS";
        case WebEncoding::EucKr: return "windows-949";
        case WebEncoding::Utf16Be: return "UTF-16BE";
        case WebEncoding::Utf16Le: return "UTF-16LE";
        case WebEncoding::Utf8:
        case WebEncoding::Windows1252:
        case WebEncoding::Iso8859_16:
        case WebEncoding::Replacement:
        case WebEncoding::XUserDefined: break;
    }
    return nullptr;
}

std::optional<std::string> decode_strictly(WebEncoding encoding, std::string_view bytes) {
    switch (encoding) {
        case WebEncoding::Utf8:
            if (!base::is_valid_utf8(bytes)) return std::nullopt;
            return std::string(bytes);
        case WebEncoding::Windows1252: return decode_latin_variant(bytes, {0x80, kWindows1252Run});
        case WebEncoding::Iso8859_16: return decode_latin_variant(bytes, {0xA0, kIso8859_16Run});
        case WebEncoding::XUserDefined: return decode_user_defined(bytes);
        // The replacement encoding stands for encodings that must not be read at all.
        case WebEncoding::Replacement:
            if (!bytes.empty()) return std::nullopt;
            return std::string();
        // Strict: any malformed or unmapped sequence fails the decode instead of
        // turning into a substitute character.
        default: return unicode::decode(bytes, icu_converter_name(encoding), unicode::Malformed::Stop, kLargestText);
    }
}

}  // namespace

std::optional<std::string> decode_feed_text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kLargestFeed) return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EncodedBody body = by_byte_order_mark(raw);
    if (body.bytes.size() == raw.size()) body.encoding = declared_encoding(raw).value_or(WebEncoding::Utf8);
    auto text = decode_strictly(body.encoding, body.bytes);
    if (!text || text->size() > kLargestText) return std::nullopt;
    return text;
}

}  // namespace larkspin::feed
