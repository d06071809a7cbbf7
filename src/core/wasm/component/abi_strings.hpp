#pragma once
// Strings across the boundary in the three encodings a component may choose. The host
// side is always UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "core/wasm/component/canonical_abi.hpp"

namespace larkspin::wasm::component::strings {

inline constexpr std::uint32_t kMaxStringBytes = 0x7fffffffu;
inline constexpr std::uint32_t kUtf16Tag = 0x80000000u;

// The string at `ptr` of `tagged_units` code units (with the UTF-16 tag bit for
// Latin-1+UTF-16), as UTF-8; invalid text traps.
tl::expected<std::string, AbiError> load(AbiContext& cx, std::uint32_t ptr, std::uint32_t tagged_units);
// The string written into fresh guest memory: (pointer, tagged code units).
tl::expected<std::pair<std::uint32_t, std::uint32_t>, AbiError> store(AbiContext& cx, std::string_view utf8);

}  // namespace larkspin::wasm::component::strings
