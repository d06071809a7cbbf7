/*
 * Decodes checked seven-bit sizes and drops the zero bytes stuffed in after 0xFF, each in one
 * forward pass.
 */
#include "core/io/id3v2_bytes.hpp"

namespace larkspin::id3 {

std::optional<std::uint32_t> synchsafe_to_u32(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t b : bytes) {
        if ((b & 0x80u) != 0) return std::nullopt;
        value = (value << 7) | b;
    }
    return value;
}

}  // namespace larkspin::id3

namespace larkspin::tagio {

std::vector<std::uint8_t> undo_unsynchronisation(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        // Skips a single zero per 0xFF, so FF 00 00 becomes FF 00; a 0xFF at the very end is kept.
        if (in[i] == 0xFF && i + 1 < in.size() && in[i + 1] == 0x00) ++i;
    }
    return out;
}

}  // namespace larkspin::tagio
