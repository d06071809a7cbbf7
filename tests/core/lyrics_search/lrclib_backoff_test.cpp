#include "core/lyrics_search/lrclib_backoff.hpp"

#include <gtest/gtest.h>

#include "core/base/clock.hpp"

namespace larkspin::lyrics_search {
namespace {

constexpr std::int64_t kMinute = 60'000;

// The gate is process-wide: every test starts from a cleared slot.
void clear_backoff() { lrclib_backoff::record(LrclibAnswer::NoLyrics); }

TEST(LrclibBackoff, AConnectionFailureClosesTheGateForTenMinutes) {
    clock::ScopedTestClock clock(12 * 60 * kMinute);
    clear_backoff();
    EXPECT_FALSE(lrclib_backoff::active());

    lrclib_backoff::record(HttpFailure{HttpFailureKind::Connect});
    EXPECT_TRUE(lrclib_backoff::active());
    clock.advance(10 * kMinute - 1);
    EXPECT_TRUE(lrclib_backoff::active());
    clock.advance(1);  // exactly ten minutes later
    EXPECT_FALSE(lrclib_backoff::active());
    clock.advance(kMinute);
    EXPECT_FALSE(lrclib_backoff::active());
}

TEST(LrclibBackoff, AnAnswerInsideTheWindowOpensTheGateAtOnce) {
    clock::ScopedTestClock clock(5 * kMinute);
    for (const auto answer : {LrclibAnswer::Found, LrclibAnswer::NoLyrics}) {
        lrclib_backoff::record(HttpFailure{HttpFailureKind::Timeout});
        clock.advance(kMinute);
        ASSERT_TRUE(lrclib_backoff::active());
        lrclib_backoff::record(answer);
        EXPECT_FALSE(lrclib_backoff::active());
    }
}

TEST(LrclibBackoff, OnlyUnreachableFailuresSetTheWindowAndOthersLeaveIt) {
    struct Case {
        HttpFailureKind kind;
        bool sets;
    };
    const Case cases[] = {
        {HttpFailureKind::Connect, true},    {HttpFailureKind::Timeout, true},
        {HttpFailureKind::SendRequest, true}, {HttpFailureKind::ErrorStatus, true},
        {HttpFailureKind::Decode, false},     {HttpFailureKind::Redirect, false},
        {HttpFailureKind::Body, false},       {HttpFailureKind::ClientSetup, false},
    };
    clock::ScopedTestClock clock(100 * kMinute);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // From an open gate: only the unreachable kinds close it.
        clear_backoff();
        lrclib_backoff::record(HttpFailure{c.kind});
        EXPECT_EQ(lrclib_backoff::active(), c.sets);

        // From a closed gate set three minutes ago: the unreachable kinds restart
        // the ten minutes, the others keep the old end.
        clear_backoff();
        lrclib_backoff::record(HttpFailure{HttpFailureKind::Connect});
        clock.advance(3 * kMinute);
        lrclib_backoff::record(HttpFailure{c.kind});
        clock.advance(7 * kMinute);  // the first back-off ends here
        EXPECT_EQ(lrclib_backoff::active(), c.sets);
    }
    clear_backoff();
}

}  // namespace
}  // namespace larkspin::lyrics_search
