#pragma once
// Synchsafe integers of any length, checked: each byte carries seven bits and a
// byte with its top bit set means the bytes are not synchsafe at all. (The tag
// header's fixed four-byte size is read by tagio::syncsafe_u32, which masks the
// top bits instead of refusing them.)
#include <cstdint>
#include <optional>
#include <span>

namespace larkspin::io::id3 {

// No bytes give 0; a byte with its top bit set gives none; otherwise seven bits
// per byte, most significant first, in a 32-bit accumulator (bits shifted out at
// the top are lost, so a fifth byte pushes out the oldest bits).
std::optional<std::uint32_t> synchsafe_to_u32(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::io::id3
