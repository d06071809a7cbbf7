/*
 * Folds the bytes into one number, seven bits at a time: 0x02 0x01 gives 2 * 128 + 1 = 257.
 */
#include "core/io/id3_synchsafe.hpp"

namespace larkspin::io::id3 {

std::optional<std::uint32_t> synchsafe_to_u32(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t b : bytes) {
        if ((b & 0x80u) != 0) return std::nullopt;
        value = (value << 7) | b;
    }
    return value;
}

}  // namespace larkspin::io::id3
