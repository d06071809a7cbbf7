// Admission against a real application state (its active profile decides who
// hears about a queued download) and a real event bus.
#include "app/podcast/download_admission.hpp"
#include "app/podcast/download_episode.hpp"
#include "app/podcast/download_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <string>
#include <vector>

#include "../state/state_fixture.hpp"
#include "app/state/app_state.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state_init.hpp"
#include "app/tasks/registry.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/first_start.hpp"

namespace larkspin::podcast {
namespace {

struct Admission : ::testing::Test {
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        app.state = std::make_shared<framework::ManagedState>();
        app.events = framework::EventBus::create();
        app.state->manage(state);
        auto active_id = state->active_profile_id();
        ASSERT_TRUE(active_id);
        active = *active_id;
        listening = app.events->listen("podcast:download", [this](const framework::Event& e) {
            events.push_back(e.payload_json);
        });
    }

    test::DataRoot root;
    std::shared_ptr<AppState> state;
    framework::AppHandle app;
    std::int64_t active = 0;
    std::vector<std::string> events;
    framework::Subscription listening;
    int workers_started = 0;
    DownloadQueue queue{[this](framework::AppHandle) { ++workers_started; }};
};

// Byte counts are unsigned: a size past the signed range is still written as
// the count it is, never as a negative number.
TEST(EpisodeDownloadRecord, ByteCountsAreUnsignedAndAbsentValuesAreNull) {
    constexpr std::uint64_t kHuge = 9'223'372'036'854'775'808ULL;
    EXPECT_EQ(wire::to_json(EpisodeDownload{5, DownloadState::Running, kHuge, kHuge, std::nullopt}),
              R"({"episodeId":5,"state":"running","receivedBytes":9223372036854775808,)"
              R"("totalBytes":9223372036854775808,"errorWord":null})");
    EXPECT_EQ(wire::to_json(EpisodeDownload{6, DownloadState::Failed, 0, std::nullopt, "unreached"}),
              R"({"episodeId":6,"state":"failed","receivedBytes":0,"totalBytes":null,"errorWord":"unreached"})");
}

// Progress goes to the task at every report, and to the interface only while the
// download's profile is the active one: closing the profile silences it, opening
// the same profile again lets it be heard again, another profile's never is.
TEST_F(Admission, ProgressIsAnnouncedOnlyWhileTheDownloadsProfileIsActive) {
    const auto handle = std::make_shared<framework::AppHandle>(app);
    auto registry = TaskRegistry::create(handle);
    auto task = registry->start(TaskKind::PodcastDownload, 0);
    const auto report = [&](std::int64_t profile_id, std::uint64_t received, std::optional<std::uint64_t> total) {
        downloads::download_progress_sink(app, *state, &task, profile_id,
                                          EpisodeDownload{7, DownloadState::Running, received, total, std::nullopt});
    };
    report(active, 10, std::nullopt);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.back(), R"({"episodeId":7,"state":"running","receivedBytes":10,"totalBytes":null,"errorWord":null})");
    EXPECT_EQ(registry->snapshot().front().current, 10u);
    EXPECT_EQ(registry->snapshot().front().total, 0u);

    report(active + 1, 15, 40);  // another profile's download: its task moves, the interface hears nothing
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(registry->snapshot().front().current, 15u);

    state::deactivate(*state);
    report(active, 20, 40);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(registry->snapshot().front().current, 20u);
    EXPECT_EQ(registry->snapshot().front().total, 40u);

    ASSERT_TRUE(state::activate_profile(*state, active));
    report(active, 30, 40);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back(), R"({"episodeId":7,"state":"running","receivedBytes":30,"totalBytes":40,"errorWord":null})");
}

TEST_F(Admission, SameEpisodeOfOneProfileQueuesOnceWhileWaitingOrRunning) {
    queue.enqueue(app, {active, 7, 42});
    queue.enqueue(app, {active, 8, 42});  // another channel id is still the same download
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0],
              R"({"episodeId":42,"state":"queued","receivedBytes":0,"totalBytes":null,"errorWord":null})");

    auto running = queue.next_job();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->entry.channel_id, 7);
    queue.enqueue(app, {active, 7, 42});  // downloading now
    EXPECT_EQ(events.size(), 1U);
    EXPECT_FALSE(queue.next_job());
    EXPECT_EQ(workers_started, 1);
}

TEST_F(Admission, OneWorkerPerRunAndANewOneAfterItEnded) {
    for (std::int64_t ep : {1, 2, 3}) queue.enqueue(app, {active, 1, ep});
    EXPECT_EQ(workers_started, 1);
    std::vector<std::int64_t> order;
    while (auto next = queue.next_job()) order.push_back(next->entry.episode_id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3}));

    queue.enqueue(app, {active, 1, 4});
    EXPECT_EQ(workers_started, 2);
    // The same episode under another profile is another download.
    queue.enqueue(app, {active + 100, 1, 4});
    EXPECT_EQ(workers_started, 2);
    ASSERT_EQ(queue.next_job()->entry.profile_id, active);
    ASSERT_EQ(queue.next_job()->entry.profile_id, active + 100);
}

TEST_F(Admission, AWorkerThatEndsEarlyWakesItsDownloadAndANewRequestStartsAnother) {
    queue.enqueue(app, {active, 1, 1});
    queue.enqueue(app, {active, 1, 2});
    auto running = queue.next_job();
    ASSERT_TRUE(running);
    queue.worker_exited();  // torn down mid-download, episode 2 still waiting
    running->signal = CancelSender{};  // the task entry's sender goes with the torn-down worker
    EXPECT_EQ(running->cancel.wait_for(std::chrono::seconds(5)), CancelReceiver::Wake::Closed);

    queue.enqueue(app, {active, 1, 3});
    EXPECT_EQ(workers_started, 2);
    std::vector<std::int64_t> order;
    while (auto next = queue.next_job()) order.push_back(next->entry.episode_id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3}));
}

// A worker leaves after finding the queue empty; a request in that moment has
// already started the next worker, which takes its job before the first one is
// gone. The first one's way out must leave the second's download and the
// one-worker flag alone. A run that ends any other way still hands the queue on.
TEST_F(Admission, AWorkerLeavingAfterTheEmptyQueueLeavesTheNextWorkerAlone) {
    queue.enqueue(app, {active, 1, 1});
    std::optional<WorkerTurn> first(std::in_place, queue);
    ASSERT_TRUE(first->next());
    ASSERT_FALSE(first->next());

    queue.enqueue(app, {active, 1, 2});
    ASSERT_EQ(workers_started, 2);
    auto second = std::make_optional<WorkerTurn>(queue);
    auto running = second->next();
    ASSERT_TRUE(running);
    first.reset();

    EXPECT_EQ(queue.snapshot(active), (DownloadQueueSnapshot{true, 2, {}}));
    queue.enqueue(app, {active, 1, 2});  // still downloading: not queued again
    queue.enqueue(app, {active, 1, 3});
    EXPECT_EQ(workers_started, 2);       // one worker, the second
    EXPECT_FALSE(queue.cancel(active, 2));
    EXPECT_TRUE(running->cancel.cancelled());

    second.reset();  // left mid-run: the next request starts a new worker
    queue.enqueue(app, {active, 1, 4});
    EXPECT_EQ(workers_started, 3);
    EXPECT_EQ(queue.snapshot(active), (DownloadQueueSnapshot{false, 0, {3, 4}}));
}

TEST_F(Admission, AnotherProfilesDownloadStartsTheWorkerSilently) {
    queue.enqueue(app, {active + 1, 1, 9});
    EXPECT_EQ(workers_started, 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(Admission, CancelRemovesWaitingRequestsAndSignalsTheRunningOne) {
    for (std::int64_t ep : {1, 2, 3, 4}) queue.enqueue(app, {active, 1, ep});
    queue.enqueue(app, {active + 1, 1, 2});
    auto running = queue.next_job();
    ASSERT_TRUE(running);
    events.clear();

    EXPECT_TRUE(queue.cancel(active, 3));
    EXPECT_FALSE(queue.cancel(active, 99));        // neither waiting nor running
    EXPECT_FALSE(running->cancel.cancelled());
    EXPECT_FALSE(queue.cancel(active, 1));         // running: signalled, not removed
    EXPECT_EQ(running->cancel.wait_for(std::chrono::seconds(5)), CancelReceiver::Wake::Changed);
    EXPECT_TRUE(running->cancel.cancelled());
    EXPECT_TRUE(events.empty());

    EXPECT_EQ(queue.snapshot(active), (DownloadQueueSnapshot{true, 1, {2, 4}}));
    EXPECT_EQ(queue.snapshot(active + 1), (DownloadQueueSnapshot{false, 0, {2}}));
    EXPECT_TRUE(queue.is_running(active, 1));
    EXPECT_FALSE(queue.is_running(active + 1, 1));

    std::vector<std::int64_t> order;
    while (auto next = queue.next_job()) order.push_back(next->entry.episode_id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 4, 2}));
}

TEST_F(Admission, CancellingAChannelTakesOnlyItsRequests) {
    queue.enqueue(app, {active, 5, 1});
    queue.enqueue(app, {active, 6, 2});
    queue.enqueue(app, {active, 5, 3});
    queue.enqueue(app, {active + 1, 5, 4});
    auto running = queue.next_job();
    ASSERT_TRUE(running);
    const auto removed = queue.cancel_channel(active, 5);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].episode_id, 3);
    EXPECT_TRUE(running->cancel.cancelled());
    EXPECT_EQ(queue.snapshot(active).queued, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(queue.snapshot(active + 1).queued, (std::vector<std::int64_t>{4}));
}

// The running download hands out a second sender for its task entry's cancel
// action; raising it reaches the download's receiver.
TEST_F(Admission, TheRunningDownloadsSecondSenderRaisesItsSignal) {
    queue.enqueue(app, {active, 7, 42});
    auto running = queue.next_job();
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->cancel.cancelled());
    downloads::signal_cancel(running->signal);
    EXPECT_TRUE(running->cancel.cancelled());
}

}  // namespace
}  // namespace larkspin::podcast
