/*
 * Fetches libopus's message for a code and passes it on only after a full UTF-8 check.
 */
#include "core/audio_format/opus/error_text.hpp"

#include <opus/opus.h>

#include <cstdint>
#include <string_view>

namespace larkspin::audio_format::opus {

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<std::uint8_t>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence must exist: a two-byte lead at the final index gives i + 1
        // == size and is refused.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<std::uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Smallest code point for each count of extra bytes; C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string error_text(int code) {
    const char* text = opus_strerror(code);
    // Null is tested first because a string_view can't be built from it.
    if (text == nullptr || !valid_utf8(text)) return "unknown opus error";
    return text;
}

}  // namespace larkspin::audio_format::opus
