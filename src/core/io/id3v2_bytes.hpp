#pragma once
// Byte-level rules of ID3v2 shared by every reader that walks a tag: sizes held
// in "syncsafe" form, and the undoing of unsynchronisation.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::tagio {

// The 28-bit value of four syncsafe bytes (7 bits each, most significant first);
// the top bit of each byte is ignored.
inline std::uint32_t syncsafe_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0] & 0x7Fu} << 21) | (std::uint32_t{p[1] & 0x7Fu} << 14) |
           (std::uint32_t{p[2] & 0x7Fu} << 7) | std::uint32_t{p[3] & 0x7Fu};
}

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its 0x00.
std::vector<std::uint8_t> undo_unsynchronisation(std::span<const std::uint8_t> in);

}  // namespace larkspin::tagio

namespace larkspin::id3 {

// Syncsafe bytes of any length, checked: a byte with its top bit set means they
// are not syncsafe at all (none). No bytes give 0; otherwise seven bits per byte,
// most significant first, in a 32-bit accumulator (bits shifted out at the top
// are lost, so a fifth byte pushes out the oldest bits).
std::optional<std::uint32_t> synchsafe_to_u32(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::id3
