/*
 * Checks percent coding in both directions. The two decoders agree on well-formed text and differ
 * on a broken escape, where one refuses the whole text and the other keeps the broken part.
 */
#include "core/text/percent.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace larkspin {
namespace {

using namespace std::string_literals;

TEST(PercentDecode, StrictRefusesWhatLenientKeeps) {
    struct Case {
        std::string in;
        std::optional<std::string> strict;
        std::string lenient;
    };
    // Lenient decoding goes on right after a percent sign it cannot use, so in %%41 the first one
    // stays and %41 still becomes A. The s suffix keeps text behind a zero byte.
    const Case cases[] = {
        {"a%20b", "a b", "a b"},
        {"%c3%A4", "\xc3\xa4", "\xc3\xa4"},  // either case of hex digit
        {"%00x", "\0x"s, "\0x"s},
        {"100%", std::nullopt, "100%"},
        {"%4", std::nullopt, "%4"},
        {"%zz%41", std::nullopt, "%zzA"},
        {"%%41", std::nullopt, "%A"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::percent_decode_strict(c.in), c.strict) << c.in;
        EXPECT_EQ(text::percent_decode_lenient(c.in), c.lenient) << c.in;
    }
}

TEST(PercentEncode, UnreservedBytesStayAndTheSlashWhenAsked) {
    EXPECT_EQ(text::percent_encode("Az09-._~ /%\xc3\xa4"), "Az09-._~%20%2F%25%C3%A4");
    EXPECT_EQ(text::percent_encode("/music/a b.flac", /*keep_slash=*/true), "/music/a%20b.flac");
    // Covers the zero byte and bytes above 127, which are no valid UTF-8 in this order.
    const std::string every_byte = [] {
        std::string all;
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
        return all;
    }();
    EXPECT_EQ(text::percent_decode_strict(text::percent_encode(every_byte)), every_byte);
}

}  // namespace
}  // namespace larkspin
