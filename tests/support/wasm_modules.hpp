#pragma once
// WebAssembly modules for tests: written in the text format and turned into binaries
// by wabt's wat2wasm, or written in C and compiled by clang for wasm32 (no C
// library). Each source is converted once per build and cached.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::test {

// The binary of the module written in `wat`; fails with wat2wasm's complaint.
tl::expected<std::vector<std::uint8_t>, std::string> wat_module(std::string_view wat);

// The module compiled from the C translation unit `source` (-O2, bulk memory, no
// entry point; functions with an export_name attribute are its exports).
tl::expected<std::vector<std::uint8_t>, std::string> c_module(std::string_view source);

}  // namespace larkspin::test
