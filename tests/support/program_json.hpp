#pragma once
// A call of the running program whose answer is JSON, as most calls of the
// process tests are: a call that fails fails the test with what the program
// said, and its answer reads as null.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json_value.hpp"
#include "support/program.hpp"

namespace larkspin::test {

inline wire::Value call_json(const std::filesystem::path& root, const std::vector<std::string>& env,
                             const std::string& command, const std::string& args = {}) {
    const auto result = call(root, command, args, env);
    EXPECT_EQ(result.status, 0) << command << ": " << result.out << result.err;
    return parse_json_or_null(result.status == 0 ? result.out : "null");
}

}  // namespace larkspin::test
