#pragma once
// Checked access to the guest's memory for the canonical ABI code: ranges,
// little-endian integers, allocation through the component's realloc, and the
// budget of host memory that lifting may spend.
#include <cstdint>
#include <cstring>
#include <string>

#include <tl/expected.hpp>

#include "core/wasm/component/canonical_abi.hpp"

namespace larkspin::wasm::component::access {

inline tl::unexpected<AbiError> trap(std::string text) { return tl::unexpected(AbiError{std::move(text)}); }

// `length` bytes at `ptr`, aligned to `align`, inside the memory.
inline tl::expected<void, AbiError> check_range(const AbiContext& cx, std::uint64_t ptr, std::uint64_t length,
                                                std::uint32_t align)
{
    if (ptr % align != 0)
        return trap("unaligned pointer " + std::to_string(ptr) + " (alignment " + std::to_string(align) + ")");
    if (ptr + length > cx.memory.bytes.size())
        return trap("pointer " + std::to_string(ptr) + " with length " + std::to_string(length) +
                    " out of bounds of memory of " + std::to_string(cx.memory.bytes.size()) + " bytes");
    return {};
}

// Callers have checked the range.
inline std::uint64_t read_le(const AbiContext& cx, std::uint32_t ptr, std::uint32_t bytes)
{
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(cx.memory.bytes[ptr + i]) << (8 * i);
    return v;
}

inline void write_le(AbiContext& cx, std::uint32_t ptr, std::uint64_t v, std::uint32_t bytes)
{
    for (std::uint32_t i = 0; i < bytes; ++i)
        cx.memory.bytes[ptr + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Memory from the component's realloc, checked as the component's own answer.
inline tl::expected<std::uint32_t, AbiError> allocate(AbiContext& cx, std::uint32_t old_ptr, std::uint32_t old_size,
                                                      std::uint32_t align, std::uint32_t new_size)
{
    if (!cx.memory.realloc)
        return trap("the function has no realloc to receive values");
    auto r = cx.memory.realloc(old_ptr, old_size, align, new_size);
    if (!r)
        return tl::unexpected(r.error());
    cx.memory.bytes = r->memory;
    if (auto ok = check_range(cx, r->ptr, new_size, align); !ok)
        return tl::unexpected(AbiError{"realloc answered a bad pointer: " + ok.error().text});
    return r->ptr;
}

// Counts host memory spent on lifted values against the call's budget.
inline tl::expected<void, AbiError> charge(AbiContext& cx, std::uint64_t bytes)
{
    if (bytes > cx.lift_budget)
        return trap("lifted values too large for the host");
    cx.lift_budget -= bytes;
    return {};
}

}  // namespace larkspin::wasm::component::access

namespace larkspin::wasm::component::abi_detail {

// Shared by the memory and the flat halves; defined with the memory half.
tl::expected<std::pair<std::uint32_t, std::uint32_t>, AbiError> store_list(AbiContext& cx, const Value& value,
                                                                          const ValType& element);
tl::expected<Value, AbiError> load_list_at(AbiContext& cx, const ValType& element, std::uint32_t ptr,
                                           std::uint32_t length);
tl::expected<Value, AbiError> lift_char(std::uint64_t bits);
// The host's integer, bool, char or float checked against its type: the bits to
// store (narrow integers masked to their width).
tl::expected<std::uint64_t, AbiError> checked_host_int(const Value& v, TypeKind kind);
// An integer, bool or float of the component, wrapped to its type's width.
Value lifted_int(std::uint64_t bits, TypeKind kind);

}  // namespace larkspin::wasm::component::abi_detail
