#pragma once
// The committed test plug-ins (tests/fixtures/plugins), read whole.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/dirs.hpp"

namespace larkspin::test {

inline std::vector<std::uint8_t> plugin_fixture(const std::string& name)
{
    std::ifstream in(source_dir() / "tests/fixtures/plugins" / (name + ".wasm"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace larkspin::test
