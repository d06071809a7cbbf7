#include "core/base/heap_release_after_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "core/base/clock.hpp"
#include "support/wait.hpp"

namespace larkspin::base {
namespace {

using namespace std::chrono_literals;

// Notes within one delay share a release, which comes the whole delay after the
// first of them; a note after it asks for the next one, and nothing is
// released without a note.
TEST(HeapReleaseAfterWork, ReleasesOnceTheDelayAfterTheFirstNoteOfABurst) {
    clock::ScopedTestClock clock(1'000'000);
    std::atomic<int> ran{0};
    HeapReleaseAfterWork release(3000ms, [&] { ++ran; });

    release.note_work();
    clock.advance(1000);
    release.note_work();
    clock.advance(1999);
    EXPECT_EQ(release.releases(), 0U);
    clock.advance(1);
    ASSERT_TRUE(test::wait_until([&] { return release.releases() == 1; }));

    clock.advance(60'000);
    release.note_work();
    clock.advance(3000);
    ASSERT_TRUE(test::wait_until([&] { return release.releases() == 2; }));
    release.stop();
    EXPECT_EQ(ran.load(), 2);
}

TEST(HeapReleaseAfterWork, StoppingDropsARelease) {
    clock::ScopedTestClock clock(1'000'000);
    std::atomic<int> ran{0};
    HeapReleaseAfterWork release(3000ms, [&] { ++ran; });
    release.note_work();
    release.stop();
    release.stop();
    clock.advance(10'000);
    release.note_work();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(release.releases(), 0U);
}

}  // namespace
}  // namespace larkspin::base
