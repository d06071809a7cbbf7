// The worker's schedule on the program's test clock: nothing before 5 seconds,
// then a pass on each 30-second mark with late marks skipped; offline mode skips
// passes and leaves the queue as it was. The worker joins when destroyed.
#include "app/scrobbler/worker.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/clock.hpp"
#include "support/log_capture.hpp"
#include "support/scrobble_profile.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

TEST(NextMark, KeepsToTheGridAndSkipsMissedMarks) {
    struct Case {
        std::int64_t now;
        std::int64_t mark;
    };
    const Case cases[] = {{0, 100}, {100, 130}, {129, 130}, {130, 160}, {195, 220}};
    for (const auto& c : cases) EXPECT_EQ(scrobbler::next_mark_after(100, c.now, 30), c.mark) << c.now;
}

class WorkerTest : public ScrobbleProfileTest {
protected:
    clock::ScopedTestClock test_clock{1'000'000};
};

TEST_F(WorkerTest, FirstPassAfterFiveSecondsThenEveryThirtyAndNoneOffline) {
    connect_lastfm();
    peer->plan(R"({"POST /2.0/":[{"json":{"scrobbles":{}}}]})");
    queue(scrobbler::kLastfm, "Short");
    offline::set_offline(true);
    scrobbler::ScrobbleWorker worker({state, seal, {}});

    test_clock.advance(4'999);
    EXPECT_EQ(worker.passes(), 0U);
    test_clock.advance(1);
    ASSERT_TRUE(wait_until([&] { return worker.passes() == 1; }));
    EXPECT_EQ(peer->request_count(), 0U);  // offline: skipped, the row untouched
    EXPECT_EQ(profile_sql("SELECT retry_count || '|' || COALESCE(next_retry_at, 'null') FROM scrobble_queue"), "0|null");

    offline::set_offline(false);
    test_clock.advance(29'999);
    EXPECT_EQ(worker.passes(), 1U);
    test_clock.advance(1);
    ASSERT_TRUE(wait_until([&] { return worker.passes() == 2; }));
    EXPECT_EQ(peer->request_count(), 1U);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "0");

    test_clock.advance(95'000);  // three marks missed: one pass, not three
    ASSERT_TRUE(wait_until([&] { return worker.passes() == 3; }));
    test_clock.advance(4'999);
    EXPECT_EQ(worker.passes(), 3U);
}

// The exit does not wait for a whole batch of slow requests: the pass ends after
// the one in flight, and the rows not reached stay queued.
TEST_F(WorkerTest, StoppingEndsAPassAfterTheRequestInFlight) {
    connect_lastfm();
    peer->plan(R"({"POST /2.0/":[{"json":{"scrobbles":{}},"delay_ms":300}]})");
    for (int i = 0; i < 5; ++i) queue(scrobbler::kLastfm, "Short");
    {
        scrobbler::ScrobbleWorker worker({state, seal, {}});
        test_clock.advance(5'000);
        ASSERT_TRUE(wait_until([&] { return peer->request_count() == 1; }));
    }
    EXPECT_EQ(peer->request_count(), 1U);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "4");
}

// A pass that throws (here the sign-in event, once Last.fm refused the session)
// is a failed pass: warned about, and the next mark runs as usual.
TEST_F(WorkerTest, APassThatThrowsIsAFailedPassAndTheNextMarkRuns) {
    auto& log = LogCapture::instance();
    const std::size_t failed_before = log.count("err=\"no window\"");
    connect_lastfm();
    peer->plan(R"({"POST /2.0/":[{"json":{"error":9,"message":"Invalid session key"}}]})");
    queue(scrobbler::kLastfm, "Short");
    scrobbler::ScrobbleWorker worker({state, seal, [](std::string_view) { throw std::runtime_error("no window"); }});
    test_clock.advance(5'000);
    ASSERT_TRUE(wait_until([&] { return worker.passes() == 1; }));
    EXPECT_EQ(log.count("err=\"no window\""), failed_before + 1) << log.text();
    test_clock.advance(30'000);
    ASSERT_TRUE(wait_until([&] { return worker.passes() == 2; }));
}

}  // namespace
}  // namespace larkspin::test
