#pragma once
// The committed test plug-ins (tests/fixtures/plugins), read whole, and the
// answers the reference host gave for them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/value.hpp"
#include "support/dirs.hpp"

namespace larkspin::test {

inline std::vector<std::uint8_t> plugin_fixture(const std::string& name)
{
    std::ifstream in(source_dir() / "tests/fixtures/plugins" / (name + ".wasm"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A WIT name as the reference host's JavaScript spells it ("duration-ms" is
// "durationMs").
inline std::string camel_case(std::string_view name)
{
    std::string out;
    bool upper = false;
    for (char c : name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

// `value` with every object key camel-cased, as the reference host writes records.
inline wire::Value camel_case_keys(const wire::Value& value)
{
    if (value.is_array()) {
        wire::Value out = wire::Value::array();
        for (const wire::Value& e : value.elements())
            out.push_back(camel_case_keys(e));
        return out;
    }
    if (!value.is_object())
        return value;
    wire::Value out = wire::Value::object();
    for (const auto& [key, member] : value.members())
        out.set(camel_case(key), camel_case_keys(member));
    return out;
}

// A reference host's answers.json; null (and a failed test) when it does not parse.
inline wire::Value plugin_answers_in(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = wire::Value::parse(text.str());
    EXPECT_TRUE(parsed) << file << ": " << parsed.error();
    return parsed ? *parsed : wire::Value();
}

// reference/answers.json, the committed plug-ins' answers.
inline wire::Value plugin_reference_answers()
{
    return plugin_answers_in(source_dir() / "tests/fixtures/plugins/reference/answers.json");
}

}  // namespace larkspin::test
