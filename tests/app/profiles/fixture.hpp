#pragma once
// A real application state in a temporary data folder with the profile commands
// registered, plus small readers of the application database.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands/harness.hpp"
#include "app/commands/profile/profile_commands.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class ProfilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        build_state();
    }

    // SetUp for a fixture that goes on with one profile named `name`, as create()
    // leaves it (not yet active); `id` gets its id. The folder is made once per
    // build of the test program, as creating the profile migrates its database.
    void set_up_with_profile(const std::string& name, std::int64_t& id) {
        auto seeded = test::seed_data_root_made_by(tmp.path() / "data", "profile-" + name,
                                                   [name](const std::filesystem::path& folder) {
                                                       return make_data_with_profile(folder, name);
                                                   });
        ASSERT_TRUE(seeded) << seeded.error();
        build_state();
        const auto found = text("SELECT id FROM profile WHERE name = '" + name + "'");
        ASSERT_TRUE(found) << "no profile " << name;
        id = std::stoll(*found);
    }

    void build_state() {
        commands::register_profile_commands(h.table);
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        h.app->state->manage(state);
    }

    // Runs SQL on "app.db".
    void exec(const std::string& sql) {
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) { return c.exec(sql); });
        ASSERT_TRUE(done) << done.error().message;
    }

    // The first column of the first row, none for no row or NULL.
    std::optional<std::string> text(const std::string& sql) {
        auto v = state->app_pool().with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::optional<std::string>, DatabaseError> {
                auto stmt = c.prepare(sql);
                if (!stmt) return tl::unexpected(stmt.error());
                auto row = stmt->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row) return std::nullopt;
                return stmt->column_text(0);
            });
        EXPECT_TRUE(v) << sql;
        return v ? *v : std::nullopt;
    }

    // Creates a profile through the command and answers its id.
    std::int64_t create(const std::string& name) {
        const auto a = h.call("create_profile", R"({"input":{"name":")" + name + R"("}})");
        EXPECT_TRUE(a.ok) << a.json;
        const auto at = a.json.find("\"id\":");
        return at == std::string::npos ? 0 : std::stoll(a.json.substr(at + 5));
    }

    TempDir tmp;
    CommandHarness h;
    std::shared_ptr<AppState> state;

private:
    static bool make_data_with_profile(const std::filesystem::path& folder, const std::string& name) {
        CommandHarness maker;
        commands::register_profile_commands(maker.table);
        auto built = AppState::build(AppPaths::create(folder));
        if (!built) return false;
        maker.app->state->manage(*built);
        return maker.call("create_profile", R"({"input":{"name":")" + name + R"("}})").ok;
    }
};

}  // namespace larkspin::test
