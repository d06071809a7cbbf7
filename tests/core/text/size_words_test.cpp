// File sizes in messages, word-by-word comparison and Base64.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/base64.hpp"
#include "core/text/same_words.hpp"
#include "core/text/size_text.hpp"

namespace larkspin::text {
namespace {

// The unit is chosen from the exact byte count before rounding, which is why 1048575 reads as 1024
// KB and not as 1.0 MB. The rows show one decimal up to 10.0 and none from 100 on. UINT64_MAX
// divided by 2^40 falls just short of 16777216 and rounds up to it.
TEST(FormatSize, PicksTheUnitAndDecimals) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {102400, "100 KB"},
        {1048575, "1024 KB"},  // just under 1024 KB before rounding: stays KB
        {1048576, "1.0 MB"},
        {10485760, "10.0 MB"},
        {8388608, "8.0 MB"},
        {1126, "1.1 KB"},                                  // 1.0996…
        {std::uint64_t{1} << 40, "1.0 TB"},
        {std::uint64_t{2048} << 40, "2048 TB"},            // no unit above TB
        {UINT64_MAX, "16777216 TB"},
        {1280, "1.2 KB"},    // 1.25 is an exact tie: to the even digit
        {1792, "1.8 KB"},    // 1.75: to the even digit, upwards
        {102912, "100 KB"},  // 100.5
        {103936, "102 KB"},  // 101.5
    };
    for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

// The amount and kind of spacing do not matter, but a word boundary does. The extra word appears
// once on each side, so a comparison that stops at the end of the shorter text fails one of the
// two rows.
TEST(SameWords, IgnoresSpacingButNotCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Blue  Lantern", " Blue Lantern\t", true},
        {"Blue\u3000Lantern\u00A0", "Blue Lantern", true},  // ideographic and no-break spaces
        {"", "   ", true},
        {"Blue Lantern", "blue Lantern", false},
        {"Blue Lantern", "BlueLantern", false},
        {"Blue Lantern", "Blue Lantern X", false},
        {"Blue Lantern X", "Blue Lantern", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_words(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(Base64, EncodesWithPadding) {
    // The last row reaches the two digits that are not letters or numbers: FB FF splits into
    // 111110, 111111 and 1111 plus two zero bits, which is 62, 63 and 60, or "+/8", and one "="
    // fills the group.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        // Where char is signed, \xFB is negative; the conversion to uint8_t wraps modulo 256, so
        // it arrives as 251 either way.
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64_encode(bytes), encoded) << plain;
    }
}

}  // namespace
}  // namespace larkspin::text
