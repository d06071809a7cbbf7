#pragma once
// The layout rules that memory, flat and call code share: the cases of the
// variant-like types, the discriminant width and the payload offset.
#include <cstdint>
#include <vector>

#include "core/wasm/component/value_type.hpp"

namespace larkspin::wasm::component::layout {

inline std::uint64_t align_to(std::uint64_t n, std::uint32_t a) { return (n + a - 1) / a * a; }

bool is_variant_like(TypeKind kind) noexcept;
// The payload type of each case (null for none) of a variant, enum, option or result.
std::vector<const ValType*> case_types(const ValType& type);
std::size_t case_count(const ValType& type) noexcept;
// 1, 2 or 4 bytes.
std::uint32_t discriminant_size(std::size_t cases) noexcept;
std::uint32_t max_case_alignment(const ValType& type) noexcept;
// Bytes of a flags value: 1, 2 or 4.
std::uint32_t flags_size(std::size_t names) noexcept;

}  // namespace larkspin::wasm::component::layout
