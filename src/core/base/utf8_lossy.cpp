/*
 * Walks the bytes once: ASCII is copied directly, a lead byte sets the sequence length and the
 * bounds of its second byte, and the tail is then checked up to the first misfit.
 */
#include "core/base/utf8_lossy.hpp"

namespace larkspin::base {

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        // E0 and F0 raise lo to keep out overlong forms, ED lowers hi to keep out surrogates, and
        // F4 lowers hi to stop at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < len && i + j < n; ++j) {
            const unsigned char b = s[i + j];
            const bool ok = j == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
        }
        if (j == len) out.append(bytes.substr(i, len));
        else out += kReplacement;
        // After a misfit j counts only the bytes that fitted, so the misfit is read again as a
        // possible start: E2 82 41 gives one U+FFFD, then "A".
        i += j;
    }
    return out;
}

}  // namespace larkspin::base
