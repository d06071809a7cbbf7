// The analytics channel: order, closing from either end, the one-shot readiness
// callback the task waits with, and the events' debug form.
#include "core/audio/analytics_event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace larkspin::audio {
namespace {

using namespace std::chrono_literals;
using Status = AnalyticsReceiver::Status;

TEST(AnalyticsChannel, DeliversInOrderAndClosesWhenSendersAreGone) {
    auto [tx, rx] = analytics_channel();
    // The copy is a second sender on the same channel, so the channel closes only when both
    // handles have been replaced.
    auto clone = tx;
    ASSERT_TRUE(tx.send(AnalyticsEvent::PrefetchNext{}));
    ASSERT_TRUE(clone.send(AnalyticsEvent::AutoMixCue{4, 1000}));
    tx = AnalyticsSender{};
    Status status{};
    EXPECT_NE(rx.try_recv(&status)->as<AnalyticsEvent::PrefetchNext>(), nullptr);
    EXPECT_EQ(rx.try_recv(&status)->as<AnalyticsEvent::AutoMixCue>()->track_id, 4);
    // An empty result alone does not say why nothing came; the status tells a channel that may
    // still deliver from one that is finished.
    EXPECT_FALSE(rx.try_recv(&status));
    EXPECT_EQ(status, Status::Empty);  // the clone still holds the channel open
    clone = AnalyticsSender{};
    EXPECT_FALSE(rx.try_recv(&status));
    EXPECT_EQ(status, Status::Closed);
}

TEST(AnalyticsChannel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = analytics_channel();
    EXPECT_TRUE(tx.connected());
    rx = AnalyticsReceiver{};
    EXPECT_FALSE(tx.connected());
    EXPECT_FALSE(tx.send(AnalyticsEvent::PrefetchNext{}));
    // A default-constructed sender belongs to no channel, so its send reports failure as well.
    EXPECT_FALSE(AnalyticsSender{}.send(AnalyticsEvent::PrefetchNext{}));
}

TEST(AnalyticsChannel, ReadinessCallbackFiresOnceOnSendOrClose) {
    auto [tx, rx] = analytics_channel();
    // Atomic because the callback may run on the sending thread rather than on this one.
    std::atomic<int> calls{0};
    rx.notify_when_ready([&] { ++calls; });
    EXPECT_EQ(calls.load(), 0);
    std::thread sender([&tx] { tx.send(AnalyticsEvent::PrefetchNext{}); });
    sender.join();
    EXPECT_EQ(calls.load(), 1);
    // No callback is registered now, so the count stays at 1, but the event is queued behind the
    // first and leaves two unread.
    tx.send(AnalyticsEvent::PrefetchNext{});
    EXPECT_EQ(calls.load(), 1);  // one-shot

    // Already ready: fires at once.
    rx.notify_when_ready([&] { ++calls; });
    EXPECT_EQ(calls.load(), 2);

    (void)rx.try_recv();
    (void)rx.try_recv();
    // Both queued events have been taken out by now; with one left, this registration would fire
    // at once and the count of 3 would prove nothing about closing.
    rx.notify_when_ready([&] { ++calls; });
    tx = AnalyticsSender{};  // closing wakes the waiter too
    EXPECT_EQ(calls.load(), 3);
}

TEST(AnalyticsChannel, FlushSignalWaitsUntilNotifiedOrDeadline) {
    FlushSignal signal;
    EXPECT_FALSE(signal.wait_until(std::chrono::steady_clock::now() + 20ms));
    // Copies share one signal, so a notify through the copy ends a wait on the original.
    FlushSignal copy = signal;
    std::thread waker([copy] { copy.notify(); });
    // The waker may notify before this wait begins, so the signal has to remember it. The 10 s is
    // only an upper bound.
    EXPECT_TRUE(signal.wait_until(std::chrono::steady_clock::now() + 10s));
    waker.join();
}

TEST(AnalyticsChannel, DebugForm) {
    EXPECT_EQ(debug_text(AnalyticsEvent::TrackEnded{7, true, 1200, "album", 3, 9}),
              "TrackEnded { track_id: 7, completed: true, listened_ms: 1200, source_type: \"album\", source_id: "
              "3, intent: 9 }");
    // A missing source id prints as a bare none, while text such as the source type is quoted.
    EXPECT_EQ(debug_text(AnalyticsEvent::CrossfadeStarted{7, 5, "manual", std::nullopt, 8, 4}),
              "CrossfadeStarted { finished_track_id: 7, finished_listened_ms: 5, finished_source_type: \"manual\", "
              "finished_source_id: none, next_track_id: 8, intent: 4 }");
}

}  // namespace
}  // namespace larkspin::audio
