#pragma once
// WebAssembly modules for tests, written in the text format and turned into binaries
// by wabt's wat2wasm. Each text is converted once per build and cached.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::test {

// The binary of the module written in `wat`; fails with wat2wasm's complaint.
tl::expected<std::vector<std::uint8_t>, std::string> wat_module(std::string_view wat);

}  // namespace larkspin::test
