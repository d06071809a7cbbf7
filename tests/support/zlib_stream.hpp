#pragma once
// zlib streams made by python's zlib, so that a stream which inflates to many
// megabytes is a few kilobytes in the test and its inflated bytes never exist.
#include <cstdint>
#include <string>
#include <vector>

#include "support/tool_output.hpp"

namespace larkspin::test {

// The zlib stream (level 9) of the bytes the python expression `python_bytes`
// makes, e.g. "b'\\x00' + b'A' * (64 << 20)"; empty when python cannot run.
inline std::vector<std::uint8_t> zlib_of(const std::string& python_bytes) {
    const std::string text = tool_output(
        {"python3", "-c", "import sys, zlib; sys.stdout.buffer.write(zlib.compress(" + python_bytes + ", 9))"});
    return {text.begin(), text.end()};
}

}  // namespace larkspin::test
