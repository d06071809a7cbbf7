// The backup schedule on the program's replaceable clock: the first due run
// about 15 s after the start, the next a full interval later, an hour's back-off
// after a cancelled run and after a failed one (one attempt per hour, not a
// tight loop), a settings change that ends a wait at once, a wall clock that
// jumps apart from the monotonic one, and a step that throws, which is logged
// while the loop goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_schedule.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "maintenance_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::backup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kStartMs = 1'797'401'400'000;  // 2026-12-16T06:10:00Z
// How long a test looks for something that must not happen.
constexpr auto kQuietSpell = 300ms;

class BackupScheduleTest : public test::MaintenanceFixture {
protected:
    // As the program's exit does: the runtime's work ends (the loop with it)
    // before the state goes.
    void TearDown() override {
        h.app->runtime->shutdown();
        test::MaintenanceFixture::TearDown();
    }

    void configure(const fs::path& folder, std::int64_t interval_days = 7) {
        ASSERT_TRUE(set_config(*state, *signal, BackupConfigInput{true, interval_days, folder.string(), 5, false}));
    }
    void start() { run_loop(*h.app, signal); }

    std::size_t completed() { return payloads_of(std::string(kCompletedEvent)).size(); }
    bool completed_reaches(std::size_t n) {
        return test::wait_until([&] { return completed() >= n; }, 20s);
    }
    // Runs started so far: each one shows a "backup" task on the list.
    std::size_t runs_started() {
        std::size_t n = 0;
        bool shown = false;
        for (const auto& p : payloads_of("tasks:changed")) {
            const bool now = p.find("\"kind\":\"backup\"") != std::string::npos;
            n += now && !shown;
            shown = now;
        }
        return n;
    }

    // The first run of a weekly schedule, after which the loop has settled into
    // its wait for the next.
    void first_run_of_a_week() {
        create("solo");
        configure(folder);
        start();
        clk.advance(15'000);
        ASSERT_TRUE(completed_reaches(1));
        EXPECT_FALSE(test::wait_until([&] { return completed() > 1; }, kQuietSpell));
    }

    clock::ScopedTestClock clk{kStartMs};
    std::shared_ptr<BackupSignal> signal = std::make_shared<BackupSignal>();
    fs::path folder = tmp.path() / "backups";
};

TEST_F(BackupScheduleTest, TheFirstRunComesAfterFifteenSecondsAndTheNextAfterTheInterval) {
    create("solo");
    configure(folder);
    start();
    clk.advance(14'900);
    EXPECT_FALSE(test::wait_until([&] { return completed() > 0; }, kQuietSpell));
    clk.advance(100);
    ASSERT_TRUE(completed_reaches(1));
    EXPECT_EQ(payloads_of(std::string(kCompletedEvent)).front(),
              R"({"created":[")" + (folder / "solo-2026-12-16T06-10-15.larkspin").string() +
                  R"("],"failed":0,"cancelled":false})");

    clk.advance(6 * kDayMs);
    EXPECT_FALSE(test::wait_until([&] { return completed() > 1; }, kQuietSpell));
    clk.advance(kDayMs);
    ASSERT_TRUE(completed_reaches(2));

    // A shorter interval saved during the wait counts at once.
    clk.advance(kDayMs);
    configure(folder, 1);
    ASSERT_TRUE(completed_reaches(3));
}

// The due time is on the wall clock, the waits on the monotonic one: a suspend
// (or a clock set forward) must not leave the run waiting out the whole interval
// again, and a clock set back must not run it before it is due.
TEST_F(BackupScheduleTest, AWallClockThatJumpsForwardRunsTheBackupAtTheNextLook) {
    first_run_of_a_week();
    if (HasFatalFailure()) return;
    clk.shift_wall(7 * kDayMs);  // a week asleep
    clk.advance(kDueCheckMs);
    EXPECT_TRUE(completed_reaches(2));
}

TEST_F(BackupScheduleTest, AWallClockSetBackDoesNotRunTheBackupEarly) {
    first_run_of_a_week();
    if (HasFatalFailure()) return;
    clk.shift_wall(-2 * kDayMs);
    clk.advance(7 * kDayMs);
    EXPECT_FALSE(test::wait_until([&] { return completed() > 1; }, kQuietSpell)) << "five days by the wall clock";
    clk.advance(2 * kDayMs);
    EXPECT_TRUE(completed_reaches(2));
}

TEST_F(BackupScheduleTest, ACancelledRunBacksOffForAnHour) {
    const auto id = create("held");
    ASSERT_TRUE(state::activate_profile(*state, id));
    // A long read on the active profile holds the first archive in its checkpoint
    // for the database's busy wait, time enough to cancel the run.
    auto leased = state->profile_pool();
    ASSERT_TRUE(leased);
    ASSERT_TRUE((*leased)->with_connection([](db::SqliteConnection& c) {
        return c.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('t.a', '1', 'string', 1)");
    }));
    auto reader = (*leased)->acquire();
    ASSERT_TRUE(reader);
    ASSERT_TRUE((*reader)->exec("BEGIN"));
    auto read = std::make_optional((*reader)->prepare("SELECT key FROM profile_setting"));
    ASSERT_TRUE(*read && (*read)->step());
    ASSERT_TRUE((*leased)->with_connection([](db::SqliteConnection& c) {
        return c.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('t.b', '1', 'string', 1)");
    }));
    create("second");

    configure(folder);
    start();
    clk.advance(15'000);
    ASSERT_TRUE(test::wait_until([&] { return !registry->snapshot().empty(); }, 10s));
    ASSERT_TRUE(registry->cancel(registry->snapshot().front().id));
    ASSERT_TRUE(test::wait_until([&] { return registry->snapshot().empty(); }, 20s));
    read.reset();
    ASSERT_TRUE((*reader)->exec("COMMIT"));

    EXPECT_FALSE(test::wait_until([&] { return completed() > 0; }, kQuietSpell)) << "a cancelled run is not announced";
    clk.advance(kBackOffMs - 60'000);
    EXPECT_FALSE(test::wait_until([&] { return runs_started() > 1; }, kQuietSpell));
    clk.advance(60'000);
    ASSERT_TRUE(completed_reaches(1));
    EXPECT_EQ(runs_started(), 2u);
}

TEST_F(BackupScheduleTest, AFailingRunIsTriedOncePerHour) {
    create("solo");
    std::ofstream(tmp.path() / "plain") << "a file, not a folder";
    configure(tmp.path() / "plain" / "backups");
    start();
    clk.advance(15'000);
    ASSERT_TRUE(test::wait_until([&] { return runs_started() == 1 && registry->snapshot().empty(); }, 10s));
    EXPECT_FALSE(test::wait_until([&] { return runs_started() > 1; }, kQuietSpell)) << "no tight loop";
    clk.advance(kBackOffMs);
    EXPECT_TRUE(test::wait_until([&] { return runs_started() == 2; }, 10s));
    EXPECT_EQ(completed(), 0u);
}

TEST_F(BackupScheduleTest, ABrokenListenerOfTheAnnouncementIsLoggedAndTheLoopGoesOn) {
    auto& log = test::LogCapture::instance();
    const std::size_t failed_before = log.count("an event listener failed");
    create("solo");
    configure(folder, 1);
    std::atomic<int> announced{0};
    auto breaking = h.app->events->listen(std::string(kCompletedEvent), [&](const framework::Event&) {
        if (announced.fetch_add(1) == 0) throw std::runtime_error("listener broke");
    });
    start();
    clk.advance(15'000);
    ASSERT_TRUE(completed_reaches(1));
    ASSERT_TRUE(test::wait_until([&] { return log.count("an event listener failed") > failed_before; }, 10s));
    EXPECT_NE(log.text().find("listener broke"), std::string::npos);
    // The loop makes the next day's backup.
    EXPECT_TRUE(test::wait_until(
        [&] {
            clk.advance(60'000);
            return completed() >= 2;
        },
        20s));
}

}  // namespace
}  // namespace larkspin::backup
