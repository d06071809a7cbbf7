/*
 * Feeds stream errors to handle_stream_error at chosen offsets from one start time, so that bursts
 * and cool-downs lasting seconds are tested without waiting. The policy and the counters carry
 * over from call to call within a test, which makes the order and the offsets of the calls part of
 * what is checked. A reaction tells whether to pause and whether to ask for a rebuild; the
 * counters add up until report_stream_events takes them.
 */
#include "core/audio/output/stream_error.hpp"

#include <gtest/gtest.h>

namespace larkspin::output {
namespace {

using namespace std::chrono_literals;

struct Handler : ::testing::Test {
    RecoveryPolicy policy;
    StreamEventCounters counters;
    Clock::time_point t0 = Clock::now();

    ErrorReaction at(Clock::duration offset, StreamErrorKind kind, std::string message = {})
    {
        return handle_stream_error(policy, counters, {kind, std::move(message)}, t0 + offset);
    }
};

TEST_F(Handler, HarmlessEventsAreOnlyCounted)
{
    for (auto kind : {StreamErrorKind::RouteChanged, StreamErrorKind::RealtimeDenied, StreamErrorKind::Xrun}) {
        const auto r = at(0s, kind);
        EXPECT_FALSE(r.rebuild_request);
        EXPECT_FALSE(r.pause_message);
    }
    EXPECT_EQ(counters.device_changes.load(), 1U);
    EXPECT_EQ(counters.realtime_denials.load(), 1U);
    EXPECT_EQ(counters.underruns.load(), 1U);
    const auto summary = report_stream_events(counters);
    EXPECT_EQ(summary.underruns, 1U);
    EXPECT_EQ(counters.underruns.load(), 0U);
}

TEST_F(Handler, InvalidatedAsksForOneRebuildOnly)
{
    EXPECT_TRUE(at(0s, StreamErrorKind::StreamInvalidated).rebuild_request);
    EXPECT_FALSE(at(1s, StreamErrorKind::StreamInvalidated).rebuild_request);
    EXPECT_TRUE(report_stream_events(counters).invalidated);
}

TEST_F(Handler, UnderrunBurstRebuildsOnceThenCoolsDown)
{
    int requests = 0;
    // The underruns come 0.9 ms apart, from 0 to 899.1 ms. Each bool adds 0 or 1, so the sum
    // counts the rebuild requests.
    for (int i = 0; i < 1000; ++i)
        requests += at(std::chrono::microseconds(i * 900), StreamErrorKind::Xrun).rebuild_request;
    EXPECT_EQ(requests, 1);
    // The second burst runs from 1 s to 2.4995 s, which is under 3 s after the rebuild wherever in
    // the first burst that fell.
    for (int i = 0; i < 3000; ++i)
        requests += at(1s + std::chrono::microseconds(i * 500), StreamErrorKind::Xrun).rebuild_request;
    EXPECT_EQ(requests, 1);  // still within 3 s of the rebuild
    EXPECT_EQ(counters.underruns.load(), 4000U);
}

TEST_F(Handler, FirstDeviceLossPausesAndRebuilds)
{
    const auto r = at(0s, StreamErrorKind::DeviceNotAvailable, "Entity killed");
    EXPECT_TRUE(r.device_loss);
    EXPECT_EQ(r.pause_message, "audio device error: Entity killed");
    EXPECT_TRUE(r.auto_rebuild);
    EXPECT_TRUE(r.rebuild_request);
    // Another loss of the same stream 2 s later asks for nothing; 3 s or more later it rebuilds.
    EXPECT_FALSE(at(2s, StreamErrorKind::DeviceNotAvailable).rebuild_request);
    // Exactly 3 s is enough, and the loss turned down at 2 s has not restarted the wait.
    const auto later = at(3s, StreamErrorKind::DeviceNotAvailable);
    EXPECT_TRUE(later.rebuild_request);
    EXPECT_FALSE(later.pause_message);
}

TEST_F(Handler, FirstBusyErrorPausesWithoutRebuildAndBurstsRebuild)
{
    const auto r = at(0s, StreamErrorKind::DeviceBusy);
    EXPECT_EQ(r.pause_message, "audio device error: the device is busy");
    EXPECT_FALSE(r.auto_rebuild);
    EXPECT_FALSE(r.rebuild_request);
    int requests = 0;
    // With the error at 0 s these 48 make 49, the last of them at 480 ms. The Backend error that
    // follows is of another kind but adds to the same count.
    for (int i = 1; i < 49; ++i)
        requests += at(std::chrono::milliseconds(i * 10), StreamErrorKind::DeviceBusy).rebuild_request;
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(at(600ms, StreamErrorKind::Backend).rebuild_request);  // the 50th in the window
}

TEST_F(Handler, AnUnderrunRebuildAndADeviceLossShareOneCoolDown)
{
    EXPECT_TRUE(at(0s, StreamErrorKind::DeviceNotAvailable).rebuild_request);
    int requests = 0;
    // The burst lies between 3500 and 3999.5 ms, so the cool-down of the loss at 0 s has run out
    // before it starts.
    for (int i = 0; i < 1000; ++i)
        requests += at(3500ms + std::chrono::microseconds(i * 500), StreamErrorKind::Xrun).rebuild_request;
    EXPECT_EQ(requests, 1);
    // 1.5 s after the underrun rebuild: still cooling down, so the loss waits.
    EXPECT_FALSE(at(5500ms, StreamErrorKind::DeviceNotAvailable).rebuild_request);
    EXPECT_TRUE(at(7500ms, StreamErrorKind::DeviceNotAvailable).rebuild_request);
}

}  // namespace
}  // namespace larkspin::output
