#pragma once
// The rewrite every core module passes before the interpreter sees it: a plug-in
// that loops or recurses without end must still come back, and the interpreter has
// no budget of its own. One streaming pass over the binary adds a fuel counter
// (a mutable i64 global) and a check function (an import, called when the counter
// drops below zero) and charges the counter at every loop header and at the entry
// of every function that calls another (the only ways to run without end). The
// same pass caps every memory's maximum, so a growth past the limit
// answers -1 to the plug-in instead of taking the process's memory.
//
// Kept free of C++20-only types: the interpreter's adapter, which is compiled as
// C++17, calls it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::wasm {

// The import names of the two additions. They are matched by position, never by
// name, so a module that happens to import the same names gains nothing.
inline constexpr const char* kMeteringModule = "larkspin:metering";
inline constexpr const char* kFuelGlobalName = "fuel";
inline constexpr const char* kCheckFunctionName = "check";

struct MeteredModule {
    std::vector<std::uint8_t> bytes;
    // How many imports the module itself declares. The fuel global is import
    // number `own_imports` and the check function the one after it.
    std::uint32_t own_imports = 0;
    // Set when a memory's initial size is above the cap: such a module cannot be
    // instantiated, and this says why.
    std::string memory_over_limit;
};

// Rewrites the core module in `data`. `max_memory_pages` caps the maximum of every
// memory (defined or imported). Fails with a short text on a binary too malformed to
// walk (the interpreter's validation judges everything else). Pure; never throws on
// bad input.
tl::expected<MeteredModule, std::string> instrument_module(const std::uint8_t* data, std::size_t size,
                                                           std::uint64_t max_memory_pages);

}  // namespace larkspin::wasm
