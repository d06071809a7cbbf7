/*
 * Builds a full AppState on a seeded data folder and registers the preference commands in the
 * harness's table, so that tests call them by name with JSON. Tests compare the answers with the
 * rows that setting reads straight from app_setting, past the commands. Other helpers plant a row,
 * drop the table or make writes fail. AppState is the only state registered here; a command that
 * needs another one gets it from the test.
 */
#pragma once
// The preference commands driven through their real table entries on a real
// "app.db" (built by the program's own migrations) in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/commands/harness.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"
#include "app/commands/auto/auto_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/marker/marker_commands.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/commands/sidebar/sidebar_commands.hpp"
#include "app/commands/sort/sort_commands.hpp"
#include "app/commands/tray/tray_commands.hpp"
#include "app/commands/window/window_commands.hpp"
#include "app/commands/zoom/zoom_commands.hpp"

namespace larkspin::test {

// One row of app_setting without its key.
struct SettingRow {
    std::string value;
    std::string value_type;
    std::int64_t updated_at = 0;
};

class PreferenceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        commands::register_desktop_lyrics_bounds_commands(h.table);
        commands::register_mini_player_bounds_commands(h.table);
        commands::register_window_pref_commands(h.table);
        commands::register_auto_start_commands(h.table);
        commands::register_minimize_to_tray_commands(h.table);
        commands::register_sort_articles_commands(h.table);
        commands::register_ui_zoom_commands(h.table);
        commands::register_whats_new_marker_commands(h.table);
        commands::register_sidebar_pin_commands(h.table);
        // Seeding comes before AppState::build, which is given the same data folder and is to find
        // the database there.
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = std::move(*built);
        // Commands reach the state through the harness, so this must be done before a test calls
        // one.
        h.app->state->manage(state);
    }

    // Gives nullopt for a missing row and for a failed read, but a failed read also fails the
    // test. Callers that dereference the result need the row to exist.
    std::optional<SettingRow> setting(const std::string& key) {
        auto row = state->app_pool().with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::optional<SettingRow>, DatabaseError> {
                // Parameters count from 1 and columns from 0, as in SQLite itself.
                auto stmt = c.prepare("SELECT value, value_type, updated_at FROM app_setting WHERE key = ?");
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto b = stmt->bind(1, key); !b) return tl::unexpected(b.error());
                auto has = stmt->step();
                if (!has) return tl::unexpected(has.error());
                if (!*has) return std::nullopt;
                // Both texts are dereferenced without a check, so value and type must not be NULL.
                return SettingRow{*stmt->column_text(0), *stmt->column_text(1), stmt->column_int64(2)};
            });
        EXPECT_TRUE(row) << row.error().message;
        return row ? *row : std::nullopt;
    }

    // Writes past the commands, so a test can store text that a command would refuse or clamp.
    // Call it before break_settings_table or refuse_setting_writes, because afterwards it fails
    // too.
    void put_setting(const std::string& key, const std::string& value, const std::string& type = "string") {
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) VALUES (?, ?, ?, 1)", key,
                value, type);
        });
        ASSERT_TRUE(done) << done.error().message;
    }

    // Every later statement on "app_setting" fails.
    void break_settings_table() {
        auto done = state->app_pool().with_connection(
            [](db::SqliteConnection& c) { return c.exec("DROP TABLE app_setting"); });
        ASSERT_TRUE(done) << done.error().message;
    }

    // Writes fail, reads still work.
    void refuse_setting_writes() {
        // Both triggers are needed, since a command may insert a row or update one. They are part
        // of the schema and not TEMP, so they hold for other connections to the database as well.
        // The text 'refused' is what the tests expect behind "database error: ". Deleting rows
        // still works.
        auto done = state->app_pool().with_connection([](db::SqliteConnection& c) {
            return c.exec(
                "CREATE TRIGGER refuse_insert BEFORE INSERT ON app_setting BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER refuse_update BEFORE UPDATE ON app_setting BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        });
        ASSERT_TRUE(done) << done.error().message;
    }

    // Declared first and so destroyed last, after the harness and the state that use files in it.
    TempDir tmp;
    CommandHarness h;
    std::shared_ptr<AppState> state;
};

}  // namespace larkspin::test
