#pragma once
// WebAssembly modules for tests: written in the text format and turned into binaries
// by wabt's wat2wasm, or written in C and compiled by clang for wasm32 (no C
// library); and components in the text format, which wabt does not read, assembled
// by the plug-in toolchain's jco. Each source is converted once per build and cached.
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

// The binary of the component written in `wat`; fails with jco's complaint. The text
// is parsed, not validated, so a component may break the rules the host checks.
tl::expected<std::vector<std::uint8_t>, std::string> component_wat(std::string_view wat);

}  // namespace larkspin::test
