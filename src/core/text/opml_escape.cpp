/*
 * Walks UTF-8 text one scalar value at a time and writes it out for an XML attribute. decode_at
 * validates each sequence and reports its length, and escape_text then replaces, drops or copies
 * those bytes.
 */
#include "core/text/opml_escape.hpp"

#include <cstdint>

namespace larkspin::opml {
namespace {

// The scalar value starting at `i` and its length in bytes; length 1 with value -1
// for a byte that does not start a valid sequence.
std::pair<std::int32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t len = 0;
    std::int32_t cp = 0;
    // The smallest value that needs this length; anything below it is an overlong form, such as C0
    // 80 for zero.
    std::int32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return {-1, 1};
    }
    if (i + len > s.size())
        return {-1, 1};
    for (std::size_t k = 1; k < len; ++k) {
        // Reporting length 1 makes the caller resume at the very next byte, so in E2 41 only E2 is
        // lost and "A" is kept.
        if ((byte(i + k) & 0xC0) != 0x80)
            return {-1, 1};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {-1, 1};
    return {cp, len};
}

// Tab, line feed and carriage return fall in this range too, but escape_text turns them into
// spaces before asking.
bool dropped(std::int32_t cp) {
    return cp < 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, len] = decode_at(text, i);
        switch (cp) {
        case '\t':
        case '\n':
        case '\r': out += ' '; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (!dropped(cp))
                out.append(text.substr(i, len));
        }
        // The length is at least 1 even for an invalid byte, so the loop always moves on.
        i += len;
    }
    return out;
}

}  // namespace larkspin::opml
