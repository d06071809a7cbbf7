#include "app/base/in_flight.hpp"

#include <gtest/gtest.h>

namespace larkspin::in_flight {
namespace {

TEST(InFlightClaims, OneClaimPerKeyUntilItGoes) {
    auto first = claim_in_flight("track-1");
    ASSERT_TRUE(first);
    EXPECT_FALSE(claim_in_flight("track-1"));
    // A key that is a prefix of another, and the empty key, are keys of their own.
    auto prefix = claim_in_flight("track-");
    auto empty = claim_in_flight("");
    EXPECT_TRUE(prefix);
    EXPECT_TRUE(empty);
    EXPECT_FALSE(claim_in_flight(""));

    auto moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(claim_in_flight("track-1")) << "a moved claim still holds its key";
    { auto gone = std::move(moved); }
    EXPECT_TRUE(claim_in_flight("track-1")) << "a released key can be claimed again";
}

}  // namespace
}  // namespace larkspin::in_flight
