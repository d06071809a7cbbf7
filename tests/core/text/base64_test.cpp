/*
 * Checks the base64 decoder in both directions: text that an encoder would write must come back as
 * the original bytes, and text that differs from that form must give nullopt instead of a partial
 * result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/base64.hpp"

namespace larkspin::text {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, DecodesTheStandardVectorsAndRoundTripsEveryByte) {
    // RFC 4648, section 10 (the encoder's own cases are in size_words_test.cpp).
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_decode(encoded), std::optional(bytes_of(plain))) << encoded;
    }
    std::vector<std::uint8_t> all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    // Lengths 250 to 256 leave remainders 1, 2 and 0 modulo 3, so both padding forms and the
    // unpadded form occur, and length 256 holds each byte value once.
    for (std::size_t n = 250; n <= all.size(); ++n) {
        const std::vector<std::uint8_t> some(all.begin(), all.begin() + static_cast<long>(n));
        EXPECT_EQ(base64_decode(base64_encode(some)), std::optional(some)) << n;
    }
}

// Zh== has the right shape, but its spare low bits are not zero as they are in Zg==, so it is
// refused.
TEST(Base64, RefusesTextThatNoEncodingWrites) {
    for (const std::string_view bad : {"Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v\n", "Zm9-", "Zm9_",
                                       "Zh==", "Zm9=", "Zm8 "}) {
        EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace larkspin::text
