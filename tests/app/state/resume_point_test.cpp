// The resume point: written to the active profile only while something is loaded
// and no profile switch holds the slot; the periodic saver writes only when the
// track or the whole second changed; the epoch ticker keeps advancing.
#include "app/state/resume_point.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"
#include "app/startup/background_tasks.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "../state/state_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/log_capture.hpp"
#include "support/profile_switch_hold.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

class FakeEngine : public state::PlaybackPositionSource {
public:
    std::optional<state::PlaybackPoint> current() const override {
        std::lock_guard lock(mutex_);
        return point_;
    }
    void set(std::int64_t track, std::int64_t position_ms) {
        std::lock_guard lock(mutex_);
        point_ = state::PlaybackPoint{track, position_ms};
    }

private:
    mutable std::mutex mutex_;
    std::optional<state::PlaybackPoint> point_;
};

// The text of every statement a connection starts.
class StatementTrace {
public:
    static int record(unsigned, void* self, void*, void* sql) {
        auto* trace = static_cast<StatementTrace*>(self);
        std::lock_guard lock(trace->mutex_);
        trace->statements_.emplace_back(static_cast<const char*>(sql));
        return 0;
    }
    std::vector<std::string> statements() {
        std::lock_guard lock(mutex_);
        return statements_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> statements_;
};

struct ResumePoint : ::testing::Test {
    void SetUp() override {
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
    }

    // "track|position" as stored in the active profile.
    std::string stored() const {
        auto leased = state->profile_pool();
        if (!leased) return "no profile";
        return test::resume_point_text(**leased);
    }

    // Before the state: a traced pool may still run statements while it closes.
    StatementTrace trace;
    test::DataRoot root;
    std::shared_ptr<AppState> state;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
};

TEST_F(ResumePoint, NothingIsWrittenWithoutAnEngineOrALoadedTrack) {
    EXPECT_FALSE(resume_point::save(*state));
    state->set_playback_position_source(engine);
    EXPECT_FALSE(resume_point::save(*state));  // the engine has no answer yet
    engine->set(0, 5000);
    EXPECT_FALSE(resume_point::save(*state));
    EXPECT_EQ(stored(), "0|0");
}

TEST_F(ResumePoint, SaveWritesBothRowsOfTheActiveProfile) {
    state->set_playback_position_source(engine);
    engine->set(42, 83'456);
    clock::ScopedTestClock clock(1'700'000'000'777);
    const auto saved = resume_point::save(*state);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->track_id, 42);
    EXPECT_EQ(stored(), "42|83456");
    auto leased = state->profile_pool();
    EXPECT_EQ(test::text_of(**leased, "SELECT MIN(updated_at) || '|' || MAX(updated_at) FROM profile_setting WHERE "
                                      "key IN ('player.last_track_id', 'player.last_position_ms')"),
              "1700000000777|1700000000777");
}

// The two rows are written by one statement text, run once per key, in one
// transaction: both rows or neither.
TEST_F(ResumePoint, BothRowsAreWrittenByTheOneUpdateStatement) {
    const auto active = state->active_profile_id();
    ASSERT_TRUE(active);
    db::PoolOptions options = state->profile_pool().value().pool->options();
    options.after_connect = [this, connect = options.after_connect](db::SqliteConnection& conn) {
        if (connect) {
            if (auto done = connect(conn); !done) return done;
        }
        sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &StatementTrace::record, &trace);
        return tl::expected<void, DatabaseError>{};
    };
    auto traced = db::Pool::open(std::move(options));
    ASSERT_TRUE(traced);
    if (auto old = state->profile_slot().replace(ActiveProfile::make(*active, *traced))) old->close();

    state->set_playback_position_source(engine);
    engine->set(42, 83'500);
    ASSERT_TRUE(resume_point::save(*state));
    EXPECT_EQ(stored(), "42|83500");
    const std::string update =
        "UPDATE profile_setting\n            SET value = ?, updated_at = ?\n          WHERE key = ?";
    const auto seen = trace.statements();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), update), 2) << testing::PrintToString(seen);
}

TEST_F(ResumePoint, SaveSkipsWithoutAProfileAndWhileASwitchHoldsTheSlot) {
    state->set_playback_position_source(engine);
    engine->set(7, 1000);

    // A writer in the slot: the save does not wait for it.
    test::ProfileSwitchHold hold(*state);
    EXPECT_FALSE(resume_point::save(*state));
    hold.release();
    EXPECT_EQ(stored(), "0|0");

    state::deactivate(*state);
    EXPECT_FALSE(resume_point::save(*state));
}

// The profile noted under the slot may be gone by the time the write asks for
// its pool: nothing is written, and the lost point is warned of with the refusal
// (only a switch that still holds the slot is passed over without a word).
TEST_F(ResumePoint, AProfileThatChangedSinceThePeekIsWarnedOfAndNotWritten) {
    auto& logs = test::LogCapture::instance();
    const auto active = state->active_profile_id();
    ASSERT_TRUE(active);
    const auto warned = logs.count("resume point not persisted");
    const auto changed = logs.count("resume point not persisted err=\"active profile changed (expected id=");

    EXPECT_FALSE(resume_point::save_to_profile(*state, *active + 1, {7, 1000}));
    state::deactivate(*state);
    EXPECT_FALSE(resume_point::save_to_profile(*state, *active, {7, 1000}));
    EXPECT_EQ(logs.count("resume point not persisted"), warned + 2);
    EXPECT_EQ(logs.count("resume point not persisted err=\"active profile changed (expected id="), changed + 2);

    ASSERT_TRUE(state::switch_profile(*state, *active));
    EXPECT_EQ(stored(), "0|0");
    EXPECT_TRUE(resume_point::save_to_profile(*state, *active, {7, 1000}));
    EXPECT_EQ(stored(), "7|1000");
}

TEST_F(ResumePoint, TheSaverWritesOnlyWhenTheTrackOrTheWholeSecondChanges) {
    state->set_playback_position_source(engine);
    background_tasks::ResumePointSaver saver;
    EXPECT_FALSE(saver.tick(*state));  // nothing loaded

    const std::tuple<std::int64_t, std::int64_t, bool, const char*> steps[] = {
        {3, 61'400, true, "3|61400"},   // first point
        {3, 61'400, false, "3|61400"},  // paused
        {3, 61'999, false, "3|61400"},  // same second
        {3, 62'000, true, "3|62000"},   // next second
        {4, 62'000, true, "4|62000"},   // another track
        {4, 0, true, "4|0"},            // ended
    };
    for (const auto& [track, position, writes, want] : steps) {
        SCOPED_TRACE(std::to_string(track) + "@" + std::to_string(position));
        engine->set(track, position);
        EXPECT_EQ(saver.tick(*state), writes);
        EXPECT_EQ(stored(), want);
    }

    // A skipped write is not remembered: the next tick tries again.
    state::deactivate(*state);
    engine->set(5, 1'000);
    EXPECT_FALSE(saver.tick(*state));
    ASSERT_TRUE(state::switch_profile(*state, 1));
    EXPECT_TRUE(saver.tick(*state));
    EXPECT_EQ(stored(), "5|1000");
}

TEST_F(ResumePoint, TheExitWriteIgnoresWhatWasSavedBefore) {
    state->set_playback_position_source(engine);
    background_tasks::ResumePointSaver saver;
    engine->set(9, 10'000);
    ASSERT_TRUE(saver.tick(*state));
    test::run_sql(**state->profile_pool(), "UPDATE profile_setting SET value = '0' WHERE key = 'player.last_track_id'");
    background_tasks::save_resume_point_now(*state);
    EXPECT_EQ(stored(), "9|10000");
}

TEST_F(ResumePoint, TheEpochTickerAdvancesUntilTheRuntimeStops) {
    runtime::Runtime rt(1, 1);
    const auto start = state->plugin_epoch().load();
    background_tasks::plugin_epoch_ticker(rt, state);
    background_tasks::resume_point_saver(rt, state);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (state->plugin_epoch().load() < start + 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(state->plugin_epoch().load(), start + 5);
    rt.shutdown();
    const auto stopped_at = state->plugin_epoch().load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(state->plugin_epoch().load(), stopped_at);
}

}  // namespace
}  // namespace larkspin
