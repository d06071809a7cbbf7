// Profile switching and deactivation on real databases: what the switch records,
// that the profile's own database follows, leases held across a switch, stale
// expected ids, and the refusals that leave the active profile in place.
#include "app/state/activation.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"
#include "app/db/db_fixture.hpp"
#include "app/db/migration.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "state_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A state with profile 1 ("Default", active) and profile 2 ("Second") whose
// database holds a volume of its own.
struct TwoProfiles : ::testing::Test {
    void SetUp() override {
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        second = test::DataRoot::add_profile(state->app_pool(), "Second", 5);
        auto db = profile_db::open(root.paths.profile_db_path(second), root.paths.app_db_path());
        ASSERT_TRUE(db) << db.error().to_string();
        test::run_sql(*db->pool, "UPDATE profile_setting SET value = '0.25' WHERE key = 'player.volume'");
        db->close();
    }

    std::optional<std::string> active_volume() const {
        auto leased = state->profile_pool();
        if (!leased) return "no profile";
        return test::text_of(**leased, "SELECT value FROM profile_setting WHERE key = 'player.volume'");
    }

    // A profile whose database carries a migration this build does not know.
    std::int64_t add_refused_profile() {
        const auto id = test::DataRoot::add_profile(state->app_pool(), "Third", 1);
        fs::create_directories(root.paths.profile_dir(id));
        auto db = test::open_pool(root.paths.profile_db_path(id));
        test::record_row(*db, 20991231000000, migrations::sha384("x"));
        db->close();
        return id;
    }

    test::DataRoot root;
    std::shared_ptr<AppState> state;
    std::int64_t second = 0;
};

TEST_F(TwoProfiles, SwitchActivatesTheProfileAndRecordsItForTheNextStart) {
    EXPECT_NE(active_volume(), "0.25");  // profile 1 keeps its own volume
    clock::ScopedTestClock clock(1'700'000'123'456);
    auto switched = state::switch_profile(*state, second);
    ASSERT_TRUE(switched) << switched.error().to_string();
    EXPECT_EQ(switched->id, second);
    EXPECT_EQ(switched->name, "Second");
    EXPECT_EQ(switched->last_used_at, 1'700'000'123'456);

    EXPECT_EQ(state->active_profile_id().value_or(-1), second);
    EXPECT_EQ(active_volume(), "0.25");
    auto& app = state->app_pool();
    EXPECT_EQ(test::text_of(app, "SELECT value || '|' || value_type || '|' || updated_at FROM app_setting "
                                 "WHERE key = 'app.last_profile_id'"),
              std::to_string(second) + "|int|1700000123456");
    EXPECT_EQ(test::text_of(app, "SELECT last_used_at FROM profile WHERE id = " + std::to_string(second)),
              "1700000123456");

    // Back to the first: the settings of its own database are in effect again.
    ASSERT_TRUE(state::switch_profile(*state, 1));
    EXPECT_NE(active_volume(), "0.25");
    EXPECT_EQ(test::text_of(app, "SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"), "1");
}

TEST_F(TwoProfiles, SwitchToAMissingProfileChangesNothing) {
    auto refused = state::switch_profile(*state, 99);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "profile not found: id=99");
    EXPECT_EQ(state->active_profile_id().value_or(-1), 1);
    EXPECT_EQ(test::text_of(state->app_pool(), "SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"),
              "1");
}

TEST_F(TwoProfiles, SwitchToAProfileWhoseDatabaseIsRefusedKeepsThePreviousOne) {
    const auto third = add_refused_profile();

    auto before = state->profile_pool();
    ASSERT_TRUE(before);
    const auto old_pool = before->pool;
    before = tl::unexpected(AppError(AppError::NoActiveProfile{}));  // give the lease back

    auto refused = state::switch_profile(*state, third);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().as<AppError::SchemaFromTheFuture>(), nullptr) << refused.error().to_string();
    EXPECT_EQ(state->active_profile_id().value_or(-1), 1);
    auto after = state->profile_pool();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pool, old_pool);
    EXPECT_FALSE(old_pool->is_closed());
}

// Every follower the switch reaches, in the order it reaches them, with the
// profile the slot holds at that moment ("-" for none, "busy" while the slot's
// write lock is held).
struct Recorded {
    std::vector<std::string> steps;
    state::ProfileFollowers followers(AppState& state) {
        const auto note = [this, &state](std::string step) {
            const auto peek = state.profile_slot().try_active_profile_id();
            steps.push_back(step + "@" + (peek.busy ? "busy" : peek.id ? std::to_string(*peek.id) : "-"));
        };
        state::ProfileFollowers f;
        f.stop_playback = [note] { note("stop"); };
        f.stop_watchers = [note] { note("unwatch"); };
        f.set_switching = [note](bool on) { note(on ? "switching" : "switched"); };
        f.with_swap = [note] { note("swap"); };
        f.point_network_sources = [note](std::optional<std::int64_t> id) -> std::function<void()> {
            note("netlib=" + (id ? std::to_string(*id) : std::string("none")));
            return [note] { note("announce"); };
        };
        f.before_retire = [note] { note("cancel"); };
        f.after_activation = [note] { note("wake"); };
        f.follow_services = [note] { note("services"); };
        f.load_sound_settings = [note](db::Pool&) { note("sound"); };
        f.restore_watchers = [note](db::Pool&) -> tl::expected<void, AppError> {
            note("watch");
            return {};
        };
        f.start_background_passes = [note] { note("passes"); };
        return f;
    }
};

TEST_F(TwoProfiles, TheFollowersAreReachedInTheSwitchsOrder) {
    Recorded r;
    const auto id = std::to_string(second);
    ASSERT_TRUE(state::switch_profile(*state, second, r.followers(*state)));
    // The network registry follows under the slot's lock, its announcement after.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"stop@1", "unwatch@1", "switching@1", "swap@busy",
                                                 "netlib=" + id + "@busy", "announce@" + id, "cancel@" + id,
                                                 "wake@" + id,
                                                 "services@" + id,
                                                 "sound@" + id, "watch@" + id, "passes@" + id, "switched@" + id}));

    // Deactivation leaves playback alone and has nothing to retire a second time.
    r.steps.clear();
    auto followers = r.followers(*state);
    followers.stop_playback = {};
    state::deactivate_profile(*state, followers);
    state::deactivate_profile(*state, followers);
    EXPECT_EQ(r.steps, (std::vector<std::string>{"unwatch@" + id, "swap@busy", "netlib=none@busy", "announce@-",
                                                 "cancel@-", "unwatch@-", "swap@busy", "netlib=none@busy",
                                                 "announce@-"}));
}

// Recording the profile as the last one used comes after the switch has taken
// effect: when it fails, the command fails, but the profile now active has every
// follower of its activation, its podcast schedule woken among them.
TEST_F(TwoProfiles, ASwitchThatCannotRecordTheLastUsedProfileStillFollowsTheNewOne) {
    test::run_sql(state->app_pool(),
                  "CREATE TRIGGER refuse_touch BEFORE UPDATE OF last_used_at ON profile "
                  "BEGIN SELECT RAISE(ABORT, 'read-only registry'); END");
    Recorded r;
    const auto id = std::to_string(second);
    const auto switched = state::switch_profile(*state, second, r.followers(*state));
    ASSERT_FALSE(switched);
    EXPECT_NE(switched.error().to_string().find("read-only registry"), std::string::npos) << switched.error().to_string();
    EXPECT_EQ(state->active_profile_id().value_or(-1), second);
    // The network registry follows under the slot's lock, its announcement after.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"stop@1", "unwatch@1", "switching@1", "swap@busy",
                                                 "netlib=" + id + "@busy", "announce@" + id, "cancel@" + id,
                                                 "wake@" + id,
                                                 "services@" + id, "sound@" + id, "watch@" + id, "passes@" + id,
                                                 "switched@" + id}));
}

TEST_F(TwoProfiles, ARefusedSwitchLeavesPlaybackStoppedAndWatchesTheProfileThatStays) {
    const auto third = add_refused_profile();

    Recorded r;
    ASSERT_FALSE(state::switch_profile(*state, third, r.followers(*state)));
    EXPECT_EQ(r.steps, (std::vector<std::string>{"stop@1", "unwatch@1", "switching@1", "watch@1", "switched@1"}));
    // A missing profile changes nothing at all.
    r.steps.clear();
    ASSERT_FALSE(state::switch_profile(*state, 99, r.followers(*state)));
    EXPECT_TRUE(r.steps.empty());
}

TEST_F(TwoProfiles, WatchersThatCannotBeReArmedAreWarnedOfAsTheProfileCommands) {
    auto& logs = test::LogCapture::instance();
    constexpr const char* kAfterSwitch = "larkspin_lib::commands::profile: watcher restore after profile switch failed";
    constexpr const char* kAfterRefusal =
        "larkspin_lib::commands::profile: watcher restore after a failed profile switch failed";
    const auto after_switch = logs.count(kAfterSwitch);
    const auto after_refusal = logs.count(kAfterRefusal);
    Recorded r;
    auto followers = r.followers(*state);
    followers.restore_watchers = [](db::Pool&) -> tl::expected<void, AppError> {
        return tl::unexpected(AppError::other("watch list unreadable"));
    };
    ASSERT_TRUE(state::switch_profile(*state, second, followers));
    EXPECT_EQ(logs.count(kAfterSwitch), after_switch + 1);
    ASSERT_FALSE(state::switch_profile(*state, add_refused_profile(), followers));
    EXPECT_EQ(logs.count(kAfterRefusal), after_refusal + 1);
}

// Profile-level operations never interleave: a switch asked while another one
// holds the state's profile-switch lock starts only once that lock is let go.
TEST_F(TwoProfiles, ASwitchWaitsForTheProfileSwitchLockHeldByAnotherOperation) {
    std::unique_lock held(state->profile_switch_lock());
    auto switching = std::async(std::launch::async, [&] { return state::switch_profile(*state, second); });
    EXPECT_EQ(switching.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(state->active_profile_id().value_or(0), 1);
    held.unlock();
    const auto switched = switching.get();
    ASSERT_TRUE(switched) << switched.error().to_string();
    EXPECT_EQ(state->active_profile_id().value_or(0), second);
}

TEST_F(TwoProfiles, SwitchToTheActiveProfileOpensItAgain) {
    auto before = state->profile_pool();
    ASSERT_TRUE(before);
    const auto old_pool = before->pool;
    before = tl::unexpected(AppError(AppError::NoActiveProfile{}));

    auto switched = state::switch_profile(*state, 1);
    ASSERT_TRUE(switched) << switched.error().to_string();
    auto after = state->profile_pool();
    ASSERT_TRUE(after);
    EXPECT_NE(after->pool, old_pool);
    EXPECT_TRUE(old_pool->is_closed());
    EXPECT_EQ(test::text_of(**after, "SELECT value FROM profile_setting WHERE key = 'player.last_track_id'"), "0");
}

TEST_F(TwoProfiles, ALeaseTakenBeforeASwitchKeepsWorkingOnItsProfileUntilGivenBack) {
    auto held = state->active_profile();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->second, 1);
    const auto old_pool = held->first.pool;

    auto switching = std::async(std::launch::async, [&] { return state::switch_profile(*state, second); });
    // The new profile is active at once; the switch itself waits for the lease.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (state->active_profile_id().value_or(-1) != second && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(state->active_profile_id().value_or(-1), second);

    // The holder still works on profile 1's database.
    EXPECT_NE(test::text_of(*old_pool, "SELECT value FROM profile_setting WHERE key = 'player.volume'"), "0.25");
    test::run_sql(*old_pool, "UPDATE profile_setting SET value = '7' WHERE key = 'player.last_track_id'");
    EXPECT_EQ(switching.wait_for(0ms), std::future_status::timeout);

    // A profile-bound call from before the switch is refused.
    auto stale = state->profile_pool_for(1);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().to_string(),
              "active profile changed (expected id=1, active id=Some(" + std::to_string(second) + "))");

    held = tl::unexpected(AppError(AppError::NoActiveProfile{}));  // the lease goes back
    ASSERT_EQ(switching.wait_for(4s), std::future_status::ready);
    EXPECT_TRUE(switching.get());
    EXPECT_TRUE(old_pool->is_closed());
    EXPECT_FALSE(old_pool->acquire());

    // What the holder wrote landed in profile 1.
    auto reopened = test::open_pool(root.paths.profile_db_path(1));
    EXPECT_EQ(test::text_of(*reopened, "SELECT value FROM profile_setting WHERE key = 'player.last_track_id'"), "7");
    reopened->close();
}

TEST_F(TwoProfiles, DeactivateEmptiesTheSlotAndKeepsTheLastProfileRecord) {
    ASSERT_TRUE(state::switch_profile(*state, second));
    auto before = state->profile_pool();
    ASSERT_TRUE(before);
    const auto old_pool = before->pool;
    before = tl::unexpected(AppError(AppError::NoActiveProfile{}));

    state::deactivate_profile(*state);
    EXPECT_EQ(state->profile_pool().error().to_string(), "no profile is currently active");
    EXPECT_EQ(state->profile_pool_for(second).error().to_string(),
              "active profile changed (expected id=" + std::to_string(second) + ", active id=None)");
    EXPECT_TRUE(old_pool->is_closed());
    EXPECT_EQ(test::text_of(state->app_pool(), "SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"),
              std::to_string(second));

    // Deactivating again is harmless, and a switch afterwards activates at once.
    state::deactivate_profile(*state);
    ASSERT_TRUE(state::switch_profile(*state, 1));
    EXPECT_EQ(state->active_profile_id().value_or(-1), 1);
}

TEST_F(TwoProfiles, ConcurrentSwitchesRunOneAfterTheOther) {
    auto a = std::async(std::launch::async, [&] { return state::switch_profile(*state, second); });
    auto b = std::async(std::launch::async, [&] { return state::switch_profile(*state, 1); });
    ASSERT_TRUE(a.get());
    ASSERT_TRUE(b.get());
    // Whichever ran last is both active and recorded.
    const auto active = state->active_profile_id().value_or(-1);
    EXPECT_EQ(test::text_of(state->app_pool(), "SELECT value FROM app_setting WHERE key = 'app.last_profile_id'"),
              std::to_string(active));
}

}  // namespace
}  // namespace larkspin
