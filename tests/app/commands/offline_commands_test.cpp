/*
 * Exercises the offline-mode commands through the command harness against an app state built on a
 * temporary data root. The tests compare up to four views of one setting: the command's reply, the
 * in-process flag, the row in app_setting and the emitted events. They cover a normal switch, a
 * failed database write and rejected arguments.
 */
#include <gtest/gtest.h>

#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "harness.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::Succeeds;

// Reads the row directly, bypassing the commands. A missing row and a failed connection both come
// back as nullopt, so comparing with a text fails in either case.
std::optional<std::string> stored_value(AppState& state) {
    auto value = state.app_pool().with_connection(
        [](db::SqliteConnection& c) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = c.prepare("SELECT value FROM app_setting WHERE key = ?");
            if (!stmt || !stmt->bind(1, "network.offline_mode") || !*stmt->step()) return std::nullopt;
            return stmt->column_text(0);
        });
    return value ? *value : std::nullopt;
}

class OfflineCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is reached through free functions, not the fixture, so a mode left by an
        // earlier test in the same process would otherwise carry over.
        offline::set_offline(false);
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path())));
        h.app->state->manage(state);
    }
    // Members are destroyed in reverse order, so tmp outlives both h and state.
    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
};

TEST_F(OfflineCommands, OnAndOffAreStoredAndAnnouncedEachTime) {
    EXPECT_TRUE(Succeeds(h.call("get_offline_mode"), "false"));
    for (const bool enabled : {true, false}) {
        const std::string text = enabled ? "true" : "false";
        EXPECT_TRUE(Succeeds(h.call("set_offline_mode", R"({"enabled":)" + text + "}"), "null"));
        EXPECT_EQ(offline::is_offline(), enabled);
        EXPECT_TRUE(Succeeds(h.call("get_offline_mode"), text));
        EXPECT_EQ(stored_value(*state), text);
        // Exactly one event per pass relies on this call emptying the queue; otherwise the false
        // pass would see two.
        const auto events = h.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "network-source:changed");
        EXPECT_EQ(events[0].payload_json, "null");
    }
}

TEST_F(OfflineCommands, AFailedStoreKeepsTheNewModeForThisRun) {
    // Dropping the table after startup makes only the later write fail.
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& c) { return c.exec("DROP TABLE app_setting"); }));
    EXPECT_TRUE(Fails(h.call("set_offline_mode", R"({"enabled":true})"),
                      R"("database error: no such table: app_setting")"));
    // The error reply does not roll back the flag, but the change event is skipped.
    EXPECT_TRUE(Succeeds(h.call("get_offline_mode"), "true"));
    EXPECT_TRUE(h.take_events().empty());
}

TEST_F(OfflineCommands, EnabledMustBeABoolean) {
    for (const char* args : {"{}", R"({"enabled":"true"})", R"({"enabled":1})", R"({"enabled":null})"}) {
        const auto a = h.call("set_offline_mode", args);
        EXPECT_FALSE(a.ok) << args;
        // Only the prefix is compared, leaving the reason after the colon free to vary by
        // argument.
        EXPECT_TRUE(a.json.starts_with(R"("invalid args `enabled` for command `set_offline_mode`: )")) << a.json;
    }
    EXPECT_FALSE(offline::is_offline());
}

}  // namespace
}  // namespace larkspin
