#include "core/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace larkspin {
namespace {

TEST(Utf8, APrefixEndsBetweenCharactersOrAtTheLimitInBytesThatAreNoUtf8) {
    struct Case {
        std::string_view text;
        std::size_t limit;
        std::size_t size;
    };
    const Case cases[] = {
        {"abc", 5, 3},                         // shorter than the limit: whole
        {"abc", 3, 3},
        {"ab\xC3\xA9", 3, 2},                  // inside a 2-byte "é"
        {"ab\xC3\xA9z", 4, 4},                 // right after it
        {"a\xE2\x80\xA6", 2, 1},               // inside a 3-byte "…", at either byte
        {"a\xE2\x80\xA6", 3, 1},
        {"\xF0\x9F\x8E\xB5!", 3, 0},           // inside a 4-byte character at the start
        {"\xF0\x9F\x8E\xB5!", 4, 4},
        {"a\x80\x80\x80\x80\x80", 5, 5},       // stray continuation bytes: cut where asked
        {"\xC3\xA9\xC3\xA9", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(base::utf8_prefix_size(c.text, c.limit), c.size) << c.text << " " << c.limit;
}

}  // namespace
}  // namespace larkspin
