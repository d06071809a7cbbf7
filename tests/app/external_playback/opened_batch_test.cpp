// Files handed over by separate launches a few milliseconds apart gather into one
// batch, played once it has settled, as one queue in a stable order.
#include "app/external_playback/opened_batch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/external_playback/play_paths.hpp"
#include "fixture.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::external_playback::launch_args {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Load = audio::AudioCmd::LoadRemoteFileAndPlay;

TEST(PendingFiles, HandOversJoinThePendingBatchOnce) {
    PendingFiles pending;
    EXPECT_FALSE(pending.add({}));  // an empty hand-over opens nothing
    EXPECT_FALSE(pending.quiet_for(std::chrono::steady_clock::now()));

    EXPECT_TRUE(pending.add({"/m/c.flac", "/m/c.flac"}));
    EXPECT_FALSE(pending.add({"/m/a.flac"}));
    EXPECT_FALSE(pending.add({}));  // leaves the pending batch alone
    EXPECT_FALSE(pending.add({"/m//c.flac", "/m/b.flac"}));
    auto batch = pending.take();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->files, (Paths{"/m/c.flac", "/m/a.flac", "/m/b.flac"}));
    EXPECT_EQ(batch->additions, 3U);

    EXPECT_FALSE(pending.take());
    EXPECT_TRUE(pending.add({"/m/d.flac"}));  // after the take, a new batch
}

TEST(OrderBatch, SeveralHandOversAreSortedOneKeepsItsOrder) {
    struct Case {
        const char* name;
        OpenedBatch batch;
        Paths ordered;
    };
    const Case cases[] = {
        {"one hand-over keeps its order", {{"/m/b.flac", "/m/A.flac"}, 1}, {"/m/b.flac", "/m/A.flac"}},
        {"several are sorted ignoring case", {{"/m/b.flac", "/m/C.flac", "/m/a.flac"}, 3},
         {"/m/a.flac", "/m/b.flac", "/m/C.flac"}},
        {"equal keys keep their arrival order", {{"/m/X.flac", "/m/x.flac", "/m/Ä.flac", "/m/ä.flac"}, 2},
         {"/m/X.flac", "/m/x.flac", "/m/Ä.flac", "/m/ä.flac"}},
        {"a single file", {{"/m/z.flac"}, 4}, {"/m/z.flac"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order_batch(c.batch), c.ordered);
    }
}

struct OpenedBatchTask : ::testing::Test {
    test::ExternalPlayer player;
    std::mutex jobs_mutex;
    std::vector<std::function<void()>> jobs;  // under jobs_mutex while launches run on another thread
    std::shared_ptr<OpenedFiles> opened = std::make_shared<OpenedFiles>(player.services, [this](std::function<void()> job) {
        std::lock_guard lock(jobs_mutex);
        jobs.push_back(std::move(job));
    });

    std::function<void()> job(std::size_t i) {
        std::lock_guard lock(jobs_mutex);
        return jobs.at(i);
    }
    std::size_t job_count() {
        std::lock_guard lock(jobs_mutex);
        return jobs.size();
    }

    std::optional<Load> next_load() {
        auto cmd = player.decoder.recv_for(std::chrono::seconds(10));
        if (!cmd || !cmd->as<Load>()) return std::nullopt;
        return *cmd->as<Load>();
    }
};

TEST_F(OpenedBatchTask, HandOversArrivingWhileTheBatchSettlesPlayAsOneQueue) {
    const auto c = player.make_audio("C.flac", "C");
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    opened->queue_opened_files({c});
    const std::uint64_t batch_intent = player.engine->state().intent_counter.load();
    ASSERT_EQ(jobs.size(), 1U);
    std::thread task(jobs[0]);
    // Each launch comes well inside the quiet time of the one before.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened->queue_opened_files({a});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened->queue_opened_files({b, c});
    task.join();

    EXPECT_EQ(jobs.size(), 1U);  // one task per batch
    const auto load = next_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->path, a);
    EXPECT_EQ(load->intent, batch_intent);
    ASSERT_TRUE(player.services->files->snapshot());
    EXPECT_EQ(player.services->files->snapshot()->items, (Paths{a, b, c}));
    EXPECT_FALSE(opened->pending().quiet_for(std::chrono::steady_clock::now()));

    // A hand-over after the batch was taken starts a new batch and task.
    opened->queue_opened_files({b});
    EXPECT_EQ(jobs.size(), 2U);
}

TEST_F(OpenedBatchTask, AHandOverOnItsOwnPlaysAfterTheQuietTime) {
    const auto a = player.make_audio("a.flac", "A");
    opened->queue_opened_files({a});
    ASSERT_EQ(jobs.size(), 1U);
    const auto started = std::chrono::steady_clock::now();
    jobs[0]();
    EXPECT_GE(std::chrono::steady_clock::now() - started, kBatchQuietTime - std::chrono::milliseconds(5));
    const auto load = next_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->path, a);
}

TEST_F(OpenedBatchTask, AStreamOfHandOversIsCutAfterTheSettleLimit) {
    // Launches keep coming every 100 ms for longer than the settle limit: the
    // task does not wait for them to stop, and the later ones open a new batch.
    std::atomic<std::size_t> handed{0};
    std::thread launches([&] {
        const auto until = std::chrono::steady_clock::now() + kBatchSettleLimit + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            const auto file = player.dir.path() / ("f" + std::to_string(handed.fetch_add(1)) + ".flac");
            std::ofstream(file) << "x";
            opened->queue_opened_files({file});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(test::wait_until([&] { return job_count() > 0; }));
    job(0)();
    const std::size_t handed_when_played = handed.load();
    launches.join();
    EXPECT_LT(handed_when_played, handed.load());
    EXPECT_GE(job_count(), 2U);
    ASSERT_TRUE(player.services->files->snapshot());
    EXPECT_LT(player.services->files->snapshot()->items.size(), handed.load());
}

TEST_F(OpenedBatchTask, WhatTheUserStartsMeanwhileOvertakesTheBatch) {
    const auto opened_file = player.make_audio("opened.flac", "Opened");
    const auto chosen = player.make_audio("chosen.flac", "Chosen");
    opened->queue_opened_files({opened_file});
    ASSERT_TRUE(play_paths(*player.services, {chosen}));
    ASSERT_EQ(player.one_load().path, chosen);

    jobs[0]();
    EXPECT_TRUE(player.sent().empty());
    EXPECT_EQ(player.services->files->current(), chosen);
}

TEST_F(OpenedBatchTask, ABatchThatCannotPlayIsLogged) {
    const auto text = player.dir.path() / "readme.txt";
    std::ofstream(text) << "text";
    const auto before = test::LogCapture::instance().count("could not play the files Larkspin was opened with");
    opened->queue_opened_files({text});
    jobs[0]();
    EXPECT_EQ(test::LogCapture::instance().count("could not play the files Larkspin was opened with"), before + 1);
    EXPECT_NE(test::LogCapture::instance().text().find("no audio file to play"), std::string::npos);
    EXPECT_TRUE(player.sent().empty());
}

}  // namespace
}  // namespace larkspin::external_playback::launch_args
