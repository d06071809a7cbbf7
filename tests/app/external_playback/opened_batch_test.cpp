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
using Load = test::FileLoad;
using test::file_load;

// Checks the path from a launch's file list to the player: a hand-over joins the pending batch,
// the one that opens a batch also spawns a task, and that task waits for quiet, takes the batch,
// orders it and plays it as a file session. The fixtures pass in a spawn function that only stores
// the task, so a test decides when and on which thread the waiting starts. The intent is drawn
// when the batch opens and not when it plays, which is how a later choice by the user wins.
// Hand-over files, read by a task of their own, and the wait for engine and profile are covered at
// the end.
TEST(PendingFiles, EveryPathOfEveryHandOverJoinsThePendingBatch) {
    PendingFiles pending;
    EXPECT_FALSE(pending.add({}));  // an empty hand-over opens nothing
    EXPECT_FALSE(pending.quiet_for(std::chrono::steady_clock::now()));

    // The answer is true only for the hand-over that opens a batch, which is what lets the caller
    // spawn one task per batch.
    EXPECT_TRUE(pending.add({"/m/c.flac", "/m/c.flac"}));
    EXPECT_FALSE(pending.add({"/m/a.flac"}));
    EXPECT_FALSE(pending.add({}));  // leaves the pending batch alone
    // Path equality goes element by element, so the doubled slash does not make this path unequal
    // to the first one. What the list below pins down is the number of entries and their
    // positions.
    EXPECT_FALSE(pending.add({"/m//c.flac", "/m/b.flac"}));
    auto batch = pending.take();
    ASSERT_TRUE(batch);
    // A file handed over twice is in the batch twice, and plays twice.
    EXPECT_EQ(batch->files, (Paths{"/m/c.flac", "/m/c.flac", "/m/a.flac", "/m//c.flac", "/m/b.flac"}));
    // Counts hand-overs that brought files, not the files: three calls carried five paths, and the
    // two empty calls add nothing.
    EXPECT_EQ(batch->launches, 3U);

    // Taking empties the pending state, so a second take finds no batch to play again.
    EXPECT_FALSE(pending.take());
    EXPECT_TRUE(pending.add({"/m/d.flac"}));  // after the take, a new batch
}

// The number in each batch is its launch count, and it alone decides whether to sort. With 1, the
// order b, A stays although sorting would put A first; with 3, the list b, C, a becomes a, b, C,
// where a plain byte comparison would have put the capital C in front.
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

// Tasks are stored, not run. `opened` is declared last because its initializer needs `player` and
// its callback uses the mutex and the list; being last, it is also destroyed first, while those
// still exist.
struct OpenedBatchTask : ::testing::Test {
    test::ExternalPlayer player;
    std::mutex jobs_mutex;
    std::vector<std::function<void()>> jobs;  // under jobs_mutex while launches run on another thread
    std::shared_ptr<OpenedFiles> opened = std::make_shared<OpenedFiles>(player.services, [this](std::function<void()> job) {
        std::lock_guard lock(jobs_mutex);
        jobs.push_back(std::move(job));
    });

    // Hands out a copy, so the task runs with the mutex free. Running it under the lock would keep
    // a launch on another thread from storing its own task until this one ended.
    std::function<void()> job(std::size_t i) {
        std::lock_guard lock(jobs_mutex);
        return jobs.at(i);
    }
    std::size_t job_count() {
        std::lock_guard lock(jobs_mutex);
        return jobs.size();
    }

    // Empty both when ten seconds pass without a command and when the command that arrives is not
    // a file load, so callers need a single check.
    std::optional<Load> next_load() {
        auto cmd = player.decoder.recv_for(std::chrono::seconds(10));
        if (!cmd) return std::nullopt;
        return file_load(*cmd);
    }
};

TEST_F(OpenedBatchTask, HandOversArrivingWhileTheBatchSettlesPlayAsOneQueue) {
    const auto c = player.make_audio("C.flac", "C");
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    opened->queue_files({c});
    // Read straight after the first hand-over, before the others, so it holds the intent drawn as
    // the batch opened. The load below must carry this value even though more files joined later.
    const std::uint64_t batch_intent = player.engine->state().intent_counter.load();
    ASSERT_EQ(jobs.size(), 1U);
    // The thread gets its own copy of the task, so it does not depend on the vector's storage.
    std::thread task(jobs[0]);
    // Each launch comes well inside the quiet time of the one before.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened->queue_files({a});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened->queue_files({b, c});
    // The join orders the task's work before the checks that follow.
    task.join();

    EXPECT_EQ(jobs.size(), 1U);  // one task per batch
    const auto load = next_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->path, a);
    EXPECT_EQ(load->intent, batch_intent);
    ASSERT_TRUE(player.services->files->snapshot());
    // Three launches brought C, then a, then b and C. More than one launch means sorting without
    // regard to case, so the capital C goes last, twice.
    EXPECT_EQ(player.services->files->snapshot()->items, (Paths{a, b, c, c}));
    // No quiet time is reported when no batch is pending, which shows that the task took the
    // batch.
    EXPECT_FALSE(opened->pending().quiet_for(std::chrono::steady_clock::now()));

    // A hand-over after the batch was taken starts a new batch and task.
    opened->queue_files({b});
    EXPECT_EQ(jobs.size(), 2U);
}

TEST_F(OpenedBatchTask, AHandOverOnItsOwnPlaysAfterTheQuietTime) {
    const auto a = player.make_audio("a.flac", "A");
    opened->queue_files({a});
    ASSERT_EQ(jobs.size(), 1U);
    const auto started = std::chrono::steady_clock::now();
    jobs[0]();
    // The clock starts here slightly after the hand-over, while the quiet time may count from the
    // hand-over itself, so the measured wait can fall a little short. The 5 ms allow for that.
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
        // One second longer than the settle limit, so that launches still arrive after the task
        // has been cut off.
        const auto until = std::chrono::steady_clock::now() + kBatchSettleLimit + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            // The counter goes up before the file is queued, so it can briefly be one ahead of
            // what was handed over. The number also keeps the names distinct.
            const auto file = player.dir.path() / ("f" + std::to_string(handed.fetch_add(1)) + ".flac");
            std::ofstream(file) << "x";
            opened->queue_files({file});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The other thread may not have handed over anything yet, and asking for task 0 before it is
    // stored would throw.
    ASSERT_TRUE(test::wait_until([&] { return job_count() > 0; }));
    job(0)();
    // Read between the end of the task and the join: any rise after this point comes from launches
    // that the task did not wait for.
    const std::size_t handed_when_played = handed.load();
    launches.join();
    EXPECT_LT(handed_when_played, handed.load());
    EXPECT_GE(job_count(), 2U);
    ASSERT_TRUE(player.services->files->snapshot());
    // The later files belong to tasks that are stored but not run here, so the session holds fewer
    // files than were handed over.
    EXPECT_LT(player.services->files->snapshot()->items.size(), handed.load());
}

// The batch draws its intent when the file is queued and the user's choice draws a newer one, so
// the batch is already outdated when its task runs, and it must give way without a command.
TEST_F(OpenedBatchTask, WhatTheUserStartsMeanwhileOvertakesTheBatch) {
    const auto opened_file = player.make_audio("opened.flac", "Opened");
    const auto chosen = player.make_audio("chosen.flac", "Chosen");
    opened->queue_files({opened_file});
    ASSERT_TRUE(play_paths(*player.services, {chosen}));
    // Also removes the load from the command channel, so the later check for no commands sees only
    // what the task sent.
    ASSERT_EQ(player.one_load().path, chosen);

    jobs[0]();
    EXPECT_TRUE(player.sent().empty());
    EXPECT_EQ(player.services->files->current(), chosen);
}

TEST_F(OpenedBatchTask, ABatchThatCannotPlayIsLogged) {
    const auto text = player.dir.path() / "readme.txt";
    std::ofstream(text) << "text";
    // The log capture is shared between tests, so the message is compared with its earlier count
    // and not with a fixed number.
    const auto before = test::LogCapture::instance().count("could not play the files Larkspin was opened with");
    opened->queue_files({text});
    jobs[0]();
    EXPECT_EQ(test::LogCapture::instance().count("could not play the files Larkspin was opened with"), before + 1);
    EXPECT_NE(test::LogCapture::instance().text().find("no audio file to play"), std::string::npos);
    EXPECT_TRUE(player.sent().empty());
}

TEST(WaitForPlayer, TheIntentIsDrawnWhenTheEngineIsFoundAndTheWaitEndsWithAnOpenProfile) {
    using namespace std::chrono_literals;
    // Five attempts with 20 ms between them.
    const PlayerWait quick{5, 20ms};
    test::ExternalPlayer player;

    // Engine and profile there: at once, with a newly drawn intent (or the one given).
    auto start = std::chrono::steady_clock::now();
    PlayerUp up = wait_for_player(*player.services, std::nullopt, quick);
    EXPECT_TRUE(up.came_up);
    EXPECT_EQ(up.intent, player.engine->state().intent_counter.load());
    // Less than one pause has gone by, so the first attempt was enough.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_EQ(wait_for_player(*player.services, 77, quick).intent, 77U);

    // No profile: every attempt is made, and the player still counts as up.
    player.profile_active = false;
    start = std::chrono::steady_clock::now();
    up = wait_for_player(*player.services, std::nullopt, quick);
    EXPECT_TRUE(up.came_up);
    EXPECT_TRUE(up.intent);
    // Five attempts have four pauses between them, and 4 x 20 ms gives the lower bound of 80 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);

    // A profile that opens during the wait ends it.
    std::atomic<int> asked{0};
    // The first two calls fail and the third hands out a pool, as when a profile opens during the
    // wait.
    player.services->profile_pool = [&]() -> tl::expected<LeasedPool, AppError> {
        if (++asked < 3) return tl::unexpected(AppError::other("no profile is currently active"));
        return LeasedPool{player.db.shared_pool(), ProfileLease(player.leases)};
    };
    EXPECT_TRUE(wait_for_player(*player.services, std::nullopt, PlayerWait{150, 10ms}).came_up);
    // Exactly three of the 150 permitted attempts were used: the wait stops asking at the first
    // success.
    EXPECT_EQ(asked.load(), 3);

    // No engine: never up, and no intent to play under.
    Services without_engine = *player.services;
    // Only this copy of the services loses its engine pointer; the player's own stays set.
    without_engine.engine.reset();
    up = wait_for_player(without_engine, std::nullopt, quick);
    EXPECT_FALSE(up.came_up);
    EXPECT_FALSE(up.intent);
}

// Tasks run on the test thread here, so the list needs no lock. The short wait keeps the cases
// without a profile or an engine to tens of milliseconds.
struct LaunchTasks : ::testing::Test {
    test::ExternalPlayer player;
    std::vector<std::function<void()>> jobs;
    OpenedFiles::Spawn spawn = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    PlayerWait quick{5, std::chrono::milliseconds(10)};

    // A task run here must not spawn another one: that would grow the vector during the loop and
    // invalidate its iterators. Clearing it afterwards means that the next call runs only newer
    // tasks.
    void run_jobs() {
        for (auto& job : jobs) job();
        jobs.clear();
    }
};

// The file is a library track, yet without a profile the library cannot be asked about it, so
// after the wait it plays as a file session and no library play is requested.
TEST_F(LaunchTasks, WithoutAProfileLibraryFilesPlayAsAFileSession) {
    const auto a = player.make_audio("a.flac", "A");
    player.add_library_track(a);
    player.profile_active = false;
    OpenedFiles opened(player.services, spawn, quick);
    opened.queue_files({a});
    run_jobs();
    EXPECT_EQ(player.one_load().path, a);
    EXPECT_TRUE(player.plays().empty());
    EXPECT_EQ(player.services->files->current(), a);
}

TEST_F(LaunchTasks, APlayerThatNeverComesUpDropsTheBatchWithAWarning) {
    auto without_engine = std::make_shared<Services>(*player.services);
    without_engine->engine.reset();
    const auto a = player.make_audio("a.flac", "A");
    constexpr std::string_view kNeverUp = "the player never came up; not playing the files Larkspin was opened with";
    const auto before = test::LogCapture::instance().count(kNeverUp);
    OpenedFiles opened(without_engine, spawn, quick);
    opened.queue_files({a});
    run_jobs();
    EXPECT_EQ(test::LogCapture::instance().count(kNeverUp), before + 1);
    EXPECT_FALSE(opened.pending().quiet_for(std::chrono::steady_clock::now()));  // dropped, not kept
    EXPECT_FALSE(player.services->files->is_active());
}

TEST_F(LaunchTasks, AHandOverFileIsReadThenTakenOverAndEveryFailureIsLogged) {
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    const auto write = [&](const std::string& name, const std::string& text) {
        const auto file = player.dir.path() / name;
        std::ofstream(file) << text;
        return file;
    };
    OpenedFiles opened(player.services, spawn, quick);

    auto& log = test::LogCapture::instance();
    const auto unread = log.count("could not read the playback handed over");
    // Valid JSON without the paths, so the failure belongs to reading and its reason names the
    // field.
    opened.spawn_take_over(write("bad.json", R"({"version":1})"));
    run_jobs();
    EXPECT_EQ(log.count("could not read the playback handed over"), unread + 1);
    EXPECT_NE(log.text().find("the handoff file is not valid: missing field `paths`"), std::string::npos);

    const auto failed = log.count("could not take over the playback handed over");
    // The same record written as an array, with the fields by position: version, paths, index,
    // position, playing. It reads well, so the failure comes from the take-over, as its one file
    // does not exist.
    opened.spawn_take_over(write("gone.json", R"([1,["/nowhere/x.flac"],0,0,true])"));
    run_jobs();
    EXPECT_EQ(log.count("could not take over the playback handed over"), failed + 1);
    EXPECT_TRUE(player.sent().empty());

    const std::string good = R"({"version":1,"paths":[")" + a.string() + R"(",")" + b.string() +
                             R"("],"index":1,"position_ms":250,"playing":true})";
    opened.spawn_take_over(write("good.json", good));
    // Taken after the spawn and before the task runs. If the task drew an intent of its own, the
    // load would carry a higher number than this.
    const std::uint64_t task_intent = player.engine->state().intent_counter.load();
    run_jobs();
    const auto load = player.one_load();
    EXPECT_EQ(load.path, b);
    EXPECT_EQ(load.start_ms, 250U);
    EXPECT_EQ(load.intent, task_intent);  // drawn when the launch arrived
    // A take-over goes its own way and leaves no batch pending.
    EXPECT_TRUE(opened.pending().quiet_for(std::chrono::steady_clock::now()) == std::nullopt);
}

}  // namespace
}  // namespace larkspin::external_playback::launch_args
