#include "core/text/text_encoding.hpp"

#include <array>
#include <vector>

#include "core/text/fold.hpp"
#include "core/base/utf8.hpp"
#include "core/unicode/charset.hpp"

namespace larkspin::text_encoding {
namespace {

// The ICU converters that decode as the WHATWG decoders do: GBK is decoded as
// gb18030, Big5 with the HKSCS extensions, Shift_JIS as windows-31j and EUC-KR as
// windows-949.
constexpr std::array<const char*, 4> kLegacyConverterNames = {"gb18030", "Big5-HKSCS", "windows-31j", "windows-949"};
constexpr std::array<const char*, 4> kLegacyDetectorNames = {"GB18030", "Big5", "Shift_JIS", "EUC-KR"};

const char* converter_name(LegacyEncoding e) { return kLegacyConverterNames[static_cast<std::size_t>(e)]; }

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t start = at;
        if (text::next_code_point(bytes, at) == 0xFFFD && bytes.substr(start, at - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

// UTF-8 with every malformed sequence replaced (maximal subparts, one U+FFFD each).
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t start = at;
        const char32_t c = text::next_code_point(bytes, at);
        if (c == 0xFFFD) {
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(bytes.substr(start, at - start));
        }
    }
    return out;
}

std::string utf16_lossy(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const auto unit = [&](std::size_t at) -> char32_t {
        const auto b0 = static_cast<unsigned char>(bytes[at]);
        const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
        return big_endian ? (char32_t{b0} << 8) | b1 : (char32_t{b1} << 8) | b0;
    };
    std::size_t at = 0;
    while (at + 1 < bytes.size()) {
        const char32_t u = unit(at);
        at += 2;
        if (u >= 0xD800 && u <= 0xDBFF && at + 1 < bytes.size()) {
            const char32_t low = unit(at);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                base::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        base::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : u);
    }
    if (at < bytes.size()) out.append("\xEF\xBF\xBD");  // a lone trailing byte
    return out;
}

// The WHATWG decoder for a detector guess: ISO-8859-1 and -9 are decoded as their
// Windows supersets, as browsers do. Guesses outside the web's encodings (the
// EBCDIC ones) are passed over.
const char* converter_for_guess(std::string_view name) {
    struct Entry {
        std::string_view guess;
        const char* converter;
    };
    static constexpr Entry kEncodingGuessConverters[] = {
        {"GB18030", "gb18030"},         {"Big5", "Big5-HKSCS"},         {"Shift_JIS", "windows-31j"},
        {"EUC-KR", "windows-949"},      {"EUC-JP", "EUC-JP"},           {"ISO-2022-JP", "ISO-2022-JP"},
        {"ISO-8859-1", "windows-1252"}, {"ISO-8859-2", "ISO-8859-2"},   {"ISO-8859-5", "ISO-8859-5"},
        {"ISO-8859-6", "ISO-8859-6"},   {"ISO-8859-7", "ISO-8859-7"},   {"ISO-8859-8", "ISO-8859-8"},
        {"ISO-8859-8-I", "ISO-8859-8"}, {"ISO-8859-9", "windows-1254"}, {"windows-1250", "windows-1250"},
        {"windows-1251", "windows-1251"}, {"windows-1252", "windows-1252"}, {"windows-1253", "windows-1253"},
        {"windows-1254", "windows-1254"}, {"windows-1255", "windows-1255"}, {"windows-1256", "windows-1256"},
        {"KOI8-R", "KOI8-R"},           {"UTF-16LE", "UTF-16LE"},       {"UTF-16BE", "UTF-16BE"},
    };
    for (const auto& e : kEncodingGuessConverters)
        if (e.guess == name) return e.converter;
    return nullptr;
}

bool in_cjk_ranges(char32_t c) {
    return (c >= 0x2010 && c <= 0x203B) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Latin-1 text gives itself away by an accented letter between two ASCII letters
// (the "ö" in "Björk"); CJK text needs high bytes in pairs and, unless some byte
// lies in 0x80..0x9F (unused by Latin-1 text), more than one such pair.
bool could_be_legacy_cjk(std::span<const std::string> values) {
    std::size_t pairs = 0;
    bool c1_byte = false;
    for (const auto& v : values) {
        const auto* b = reinterpret_cast<const unsigned char*>(v.data());
        for (std::size_t i = 0; i + 2 < v.size(); ++i)
            if (is_ascii_letter(b[i]) && b[i + 1] >= 0xDF && is_ascii_letter(b[i + 2])) return false;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (b[i] >= 0x80 && b[i] <= 0x9F) c1_byte = true;
            if (i + 1 < v.size() && b[i] >= 0x80 && b[i + 1] >= 0x80) {
                ++pairs;
                if (b[i + 1] <= 0x9F) c1_byte = true;
                ++i;
            }
        }
    }
    return c1_byte || pairs > 1;
}

bool decodes_as_cjk(std::span<const std::string> values, LegacyEncoding encoding) {
    for (const auto& v : values) {
        const auto decoded = decode_legacy_strict(v, encoding);
        if (!decoded) return false;
        std::size_t at = 0;
        while (at < decoded->size()) {
            const char32_t c = text::next_code_point(*decoded, at);
            if (c >= 0x80 && !in_cjk_ranges(c)) return false;
        }
    }
    return true;
}

// The encoding decode_bytes would read `bytes` in, decoded without a single
// replacement: a guess of the detector that meets a malformed sequence gives
// way to the next one.
std::optional<std::string> decode_strictly(std::string bytes) {
    const std::string_view b(bytes);
    if (b.starts_with("\xEF\xBB\xBF")) {
        if (!is_valid_utf8(b.substr(3))) return std::nullopt;
        return std::string(b.substr(3));
    }
    if (b.starts_with("\xFF\xFE")) return unicode::decode(b.substr(2), "UTF-16LE", unicode::Malformed::Stop);
    if (b.starts_with("\xFE\xFF")) return unicode::decode(b.substr(2), "UTF-16BE", unicode::Malformed::Stop);
    if (is_valid_utf8(b)) return bytes;
    for (const auto& guess : unicode::detect_charsets(b)) {
        if (guess == "UTF-8") continue;
        if (const char* name = converter_for_guess(guess)) {
            if (auto text = unicode::decode(b, name, unicode::Malformed::Stop)) return text;
        }
    }
    return unicode::decode(b, "windows-1252", unicode::Malformed::Stop);
}

// Text files hold no control characters but these.
bool is_text_control(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<std::string> decode_text(std::string bytes) {
    auto text = decode_strictly(std::move(bytes));
    if (!text) return std::nullopt;
    // Every control character is one byte of UTF-8, never part of a longer one.
    for (const char c : *text)
        if (static_cast<unsigned char>(c) < 0x20 && !is_text_control(c)) return std::nullopt;
    return text;
}

std::string decode_bytes(std::string bytes) {
    const std::string_view b(bytes);
    if (b.starts_with("\xEF\xBB\xBF")) return utf8_lossy(b.substr(3));
    if (b.starts_with("\xFF\xFE")) return utf16_lossy(b.substr(2), false);
    if (b.starts_with("\xFE\xFF")) return utf16_lossy(b.substr(2), true);
    if (is_valid_utf8(b)) return bytes;
    for (const auto& guess : unicode::detect_charsets(b)) {
        if (guess == "UTF-8") continue;  // the bytes are known not to be UTF-8
        if (const char* name = converter_for_guess(guess)) {
            if (auto text = unicode::decode(b, name, unicode::Malformed::Replace)) return std::move(*text);
        }
    }
    // No usable guess: the web's default for legacy text.
    if (auto text = unicode::decode(b, "windows-1252", unicode::Malformed::Replace)) return std::move(*text);
    return utf8_lossy(b);
}

std::optional<LegacyEncoding> guess_legacy_encoding(std::span<const std::string> values) {
    if (values.empty() || !could_be_legacy_cjk(values)) return std::nullopt;
    std::vector<LegacyEncoding> qualifying;
    for (const auto e : {LegacyEncoding::Gbk, LegacyEncoding::Big5, LegacyEncoding::ShiftJis, LegacyEncoding::EucKr})
        if (decodes_as_cjk(values, e)) qualifying.push_back(e);
    if (qualifying.empty()) return std::nullopt;
    if (qualifying.size() == 1) return qualifying.front();

    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined.push_back(' ');
        joined += values[i];
    }
    // On a few dozen bytes ICU often ranks a Western encoding first; its guess
    // among the legacy CJK encodings is its best-ranked one of the four.
    for (const auto& guess : unicode::detect_charsets(joined)) {
        for (std::size_t i = 0; i < kLegacyDetectorNames.size(); ++i) {
            if (guess != kLegacyDetectorNames[i]) continue;
            for (const auto e : qualifying)
                if (static_cast<std::size_t>(e) == i) return e;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string decode_legacy(std::string_view bytes, LegacyEncoding encoding) {
    if (auto text = unicode::decode(bytes, converter_name(encoding), unicode::Malformed::Replace)) return std::move(*text);
    return utf8_lossy(bytes);
}

std::optional<std::string> decode_legacy_strict(std::string_view bytes, LegacyEncoding encoding) {
    return unicode::decode(bytes, converter_name(encoding), unicode::Malformed::Stop);
}

std::optional<std::string> latin1_bytes(std::string_view utf8) {
    std::string bytes;
    bool high = false;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Two-byte forms C2 and C3 carry U+0080 to U+00FF; anything else is above.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        bytes.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
        high = true;
        i += 2;
    }
    if (!high) return std::nullopt;
    return bytes;
}

bool looks_misdecoded(std::string_view text) { return latin1_bytes(text).has_value(); }

}  // namespace larkspin::text_encoding
