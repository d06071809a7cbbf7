// The digest shape that links and rejections accept as proof.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/remote/full_digest.hpp"

namespace larkspin {
namespace {

TEST(FullDigestShape, OnlySixtyFourHexadecimalCharactersPass) {
    using remote::catalogue::full_hash_or_none;
    const std::string ok(64, 'a');
    EXPECT_EQ(full_hash_or_none(ok), ok);
    // Upper case passes and comes back as it was given, not folded to lower case.
    EXPECT_EQ(full_hash_or_none(std::string(32, 'F') + std::string(32, '9')), std::string(32, 'F') + std::string(32, '9'));
    // The first two fail on length alone, the next two on their last character alone, so the
    // reader needs both checks to refuse them.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                  std::string(63, 'a') + " ", std::string()})
        EXPECT_EQ(full_hash_or_none(bad), std::nullopt) << bad;
    EXPECT_EQ(full_hash_or_none(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace larkspin
