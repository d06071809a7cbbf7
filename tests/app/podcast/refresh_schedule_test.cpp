// When the automatic pass runs, from the profile's record of the last pass under
// a fixed clock, and the wake that ends a wait.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/podcast/refresh_pass.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/podcast/schedule_task.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"
#include "support/active_profile.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::podcast::schedule {
namespace {

using std::chrono::milliseconds;

class PodcastScheduleTest : public test::ActiveProfileTest {
protected:
    void setting(std::string_view key, std::string_view value) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 1)",
            key, value);
    }
};

TEST_F(PodcastScheduleTest, WaitsFollowTheRecord) {
    constexpr std::int64_t kNow = 1'800'000'000'000;
    clock::ScopedTestClock fixed(kNow);
    EXPECT_EQ(due_state(*state).kind, ScheduleState::Kind::Off);
    EXPECT_FALSE(wait_for(due_state(*state)));

    setting("podcasts.enabled", "1");
    EXPECT_EQ(wait_for(due_state(*state)), milliseconds(300'000));  // never checked
    EXPECT_TRUE(pass_due(due_state(*state)));

    setting("podcasts.last_check_at", std::to_string(kNow - 2 * 3'600'000));
    EXPECT_EQ(wait_for(due_state(*state)), milliseconds(14'400'000));
    EXPECT_FALSE(pass_due(due_state(*state)));

    setting("podcasts.last_check_at", std::to_string(kNow - (5 * 3'600'000 + 58 * 60'000)));
    EXPECT_EQ(wait_for(due_state(*state)), milliseconds(300'000));
    EXPECT_TRUE(pass_due(due_state(*state)));

    for (const std::string& bad : {std::string("abc"), std::to_string(kNow + 1000)}) {
        setting("podcasts.last_check_at", bad);
        EXPECT_EQ(due_state(*state).kind, ScheduleState::Kind::Never) << bad;
    }
}

TEST(PodcastScheduleWake, StoredOnceThenDelivered) {
    set_wake_listener({});
    wake();
    wake();
    std::atomic<int> heard{0};
    EXPECT_TRUE(set_wake_listener([&] { ++heard; }));  // the two stored wakes count as one
    wake();
    EXPECT_EQ(heard.load(), 1);
    EXPECT_FALSE(set_wake_listener({}));
}

// The schedule's own pass answers no one: offline it does nothing at all, and a
// pass that fails (here: no profile is active) is logged.
// The task takes over the wake signal when it starts: a wake sent before it
// listened is its own (its first wait ends at once), not left for later.
TEST_F(PodcastScheduleTest, TheTaskTakesTheWakeSentBeforeItListened) {
    (void)set_wake_listener({});
    wake();
    runtime::Runtime rt(1, 1);
    run_schedule(rt, framework::AppHandle{}, state);
    EXPECT_FALSE(set_wake_listener({}));
    rt.shutdown();
}

// The wait after unreadable settings ends in a fresh look at them, never in a
// pass: settings that read again without a record of a pass mean the shortest
// wait first. The schedule's waits run on the test clock: 60 s after the
// unreadable settings, then 300 s before the pass.
TEST_F(PodcastScheduleTest, AfterUnreadableSettingsAPassStillWaitsTheShortestWait) {
    clock::ScopedTestClock at(1'800'000'000'000);
    setting("podcasts.enabled", "1");
    put("ALTER TABLE profile_setting RENAME TO profile_setting_away");
    ASSERT_EQ(due_state(*state).kind, ScheduleState::Kind::Unreadable);
    auto& logs = test::LogCapture::instance();
    const std::string unreadable = "podcast schedule: settings not read, looking again soon";
    const auto warned = logs.count(unreadable);
    const auto recorded = [&] {
        auto pool = state->profile_pool();
        if (!pool) return false;
        auto found = (*pool)->with_connection([](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
            auto stmt = conn.bound("SELECT 1 FROM profile_setting WHERE key = 'podcasts.last_check_at'");
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            return *row;
        });
        return found && *found;
    };

    (void)set_wake_listener({});
    runtime::Runtime rt(1, 2);
    run_schedule(rt, framework::AppHandle{}, state);
    ASSERT_TRUE(test::wait_until([&] { return logs.count(unreadable) > warned; }));
    put("ALTER TABLE profile_setting_away RENAME TO profile_setting");
    at.advance(60'000);  // the settings are looked at again
    EXPECT_FALSE(test::wait_until(recorded, std::chrono::milliseconds(500)));
    at.advance(300'000);  // the shortest wait before a first pass
    EXPECT_TRUE(test::wait_until(recorded));
    EXPECT_EQ(logs.count(unreadable), warned + 1);
    rt.shutdown();
}

TEST(PodcastScheduledPass, SkipsOfflineAndLogsAFailedPass) {
    test::TempDir tmp;
    auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
    ASSERT_TRUE(built) << built.error().to_string();
    const framework::AppHandle app;
    auto& logs = test::LogCapture::instance();
    const std::string stopped = "podcast refresh pass stopped err=\"no profile is currently active\"";
    const auto before = logs.count(stopped);

    offline::set_offline(true);
    run_scheduled_pass(app, *built);
    offline::set_offline(false);
    EXPECT_EQ(logs.count(stopped), before);

    run_scheduled_pass(app, *built);
    EXPECT_EQ(logs.count(stopped), before + 1) << logs.text();
}

}  // namespace
}  // namespace larkspin::podcast::schedule
