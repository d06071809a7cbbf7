/*
 * Copies valid UTF-8 sequences unchanged and swaps the other bytes one by one for U+FFFD.
 */
#include "app/drop_import/lossy_text.hpp"

#include "core/base/utf8.hpp"

namespace larkspin::drop_import {

std::string lossy_text(std::string_view bytes) {
    static constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t n = wire::detail::utf8_sequence_length(p, end);
        // Only one byte is skipped, so a valid character right after it survives; two bad bytes
        // give two replacements, six bytes.
        if (n == 0) {
            out += kReplacementCharacter;
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    return out;
}

}  // namespace larkspin::drop_import
