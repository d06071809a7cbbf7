#pragma once
// Fixed-width integers read from a byte view in big- or little-endian order. The
// caller has checked that `at` plus the width lies inside the view.
#include <cstddef>
#include <cstdint>
#include <span>

namespace larkspin::io {

using ByteView = std::span<const std::uint8_t>;

inline std::uint32_t be16(ByteView b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
inline std::uint32_t be32(ByteView b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
inline std::uint32_t le16(ByteView b, std::size_t at) { return b[at] | (std::uint32_t{b[at + 1]} << 8); }
inline std::uint32_t le24(ByteView b, std::size_t at) { return le16(b, at) | (std::uint32_t{b[at + 2]} << 16); }
inline std::uint32_t le32(ByteView b, std::size_t at) { return le24(b, at) | (std::uint32_t{b[at + 3]} << 24); }

}  // namespace larkspin::io
