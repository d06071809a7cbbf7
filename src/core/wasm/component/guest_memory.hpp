#pragma once
// What the canonical ABI needs of a running component, whatever engine runs it: the
// bytes of its linear memory and its allocation function. Both come from the engine
// for the length of one call; the view is refreshed after every allocation, since the
// allocation may grow (and move) the memory.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::wasm::component {

// Why a value could not cross the boundary: a trap for the call. The text follows
// "trap: " in what callers show.
struct AbiError {
    std::string text;
};

struct ReallocResult {
    std::uint32_t ptr = 0;
    std::span<std::uint8_t> memory;  // the memory after the call
};

// The component's realloc(old_ptr, old_size, align, new_size); an engine failure
// (a trap inside it) comes back as an AbiError.
using Realloc = std::function<tl::expected<ReallocResult, AbiError>(std::uint32_t old_ptr, std::uint32_t old_size,
                                                                    std::uint32_t align, std::uint32_t new_size)>;

struct GuestMemory {
    std::span<std::uint8_t> bytes;
    Realloc realloc;  // empty when the function was given none
};

}  // namespace larkspin::wasm::component
