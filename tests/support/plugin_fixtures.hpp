#pragma once
// The committed test plug-ins (tests/fixtures/plugins), read whole, and the
// answers the reference host gave for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/wire/value.hpp"
#include "support/dirs.hpp"

namespace larkspin::test {

inline std::vector<std::uint8_t> plugin_fixture(const std::string& name)
{
    std::ifstream in(source_dir() / "tests/fixtures/plugins" / (name + ".wasm"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// reference/answers.json; null (and a failed test) when it does not parse.
inline wire::Value plugin_reference_answers()
{
    std::ifstream in(source_dir() / "tests/fixtures/plugins/reference/answers.json");
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = wire::Value::parse(text.str());
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : wire::Value();
}

}  // namespace larkspin::test
