// The worker's exit against the queue state, with receivers waiting on the active
// download's cancel signal on other threads.
#include "app/podcast/download_worker_exit.hpp"

#include <gtest/gtest.h>

#include <future>

namespace larkspin::podcast {
namespace {

using namespace std::chrono_literals;
using Wake = CancelReceiver::Wake;

// A receiver's wait on its own thread, bounded well beyond any honest wake-up.
std::future<Wake> wait_on(CancelReceiver receiver) {
    return std::async(std::launch::async, [r = std::move(receiver)]() mutable { return r.wait_for(10s); });
}

TEST(DownloadWorkerExit, EndsTheActiveDownloadWakesItsWaitersAndClearsTheFlag) {
    DownloadQueueState queue;
    auto [sender, receiver] = cancel_signal();
    const DownloadJob waiting{1, 2, 4};
    queue.pending.push_back(waiting);
    queue.active = ActiveDownload{{1, 2, 3}, std::move(sender)};
    queue.worker_running = true;

    auto first = wait_on(receiver);
    auto second = wait_on(receiver);
    podcast_download::worker_exit(queue);

    EXPECT_EQ(first.get(), Wake::Closed);
    EXPECT_EQ(second.get(), Wake::Closed);
    EXPECT_FALSE(receiver.cancelled());
    EXPECT_FALSE(queue.active);
    EXPECT_FALSE(queue.worker_running);
    ASSERT_EQ(queue.pending.size(), 1u);  // waiting downloads stay for the next worker
    EXPECT_TRUE(queue.pending.front().same_download(waiting));
}

TEST(DownloadWorkerExit, AfterACancelledDownloadAndWithNothingActive) {
    DownloadQueueState queue;
    auto [sender, receiver] = cancel_signal();
    queue.active = ActiveDownload{{1, 2, 3}, std::move(sender)};
    queue.worker_running = true;
    queue.active->cancel.cancel();
    EXPECT_EQ(receiver.wait_for(0ms), Wake::Changed);

    podcast_download::worker_exit(queue);
    EXPECT_EQ(receiver.wait_for(10s), Wake::Closed);
    EXPECT_TRUE(receiver.cancelled());
    EXPECT_FALSE(queue.active);
    EXPECT_FALSE(queue.worker_running);

    // A second exit (a worker torn down after it already left) changes nothing.
    podcast_download::worker_exit(queue);
    EXPECT_FALSE(queue.active);
    EXPECT_FALSE(queue.worker_running);
}

TEST(CancelSignal, ClosesOnlyWithItsLastSender) {
    auto [sender, receiver] = cancel_signal();
    std::optional<CancelSender> copy{sender};
    { auto gone = std::move(sender); }
    EXPECT_EQ(receiver.wait_for(20ms), Wake::TimedOut);  // a sender is still there

    auto waiting = wait_on(receiver);
    copy->cancel();
    EXPECT_EQ(waiting.get(), Wake::Changed);
    EXPECT_TRUE(receiver.cancelled());

    copy.reset();
    EXPECT_EQ(receiver.wait_for(10s), Wake::Changed);  // this copy has not seen the cancel yet
    EXPECT_EQ(receiver.wait_for(10s), Wake::Closed);
}

}  // namespace
}  // namespace larkspin::podcast
