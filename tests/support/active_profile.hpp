#pragma once
// A fresh program state with its first profile active, for tests that read and
// write the profile database through the library's own functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/base/paths.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class ActiveProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto seeded = seed_data_root(tmp.path() / "data", FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto ensured = state::ensure_active_profile(*state);
        ASSERT_TRUE(ensured) << ensured.error().to_string();
        auto id = state->active_profile_id();
        ASSERT_TRUE(id);
        profile_id = *id;
    }

    // Runs one statement on the active profile's database.
    template <class... Values>
    void put(std::string_view sql, const Values&... values) {
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        auto done = (*pool)->with_connection(
            [&](db::SqliteConnection& conn) { return conn.execute(sql, values...); });
        ASSERT_TRUE(done) << sql << ": " << done.error().message;
    }

    std::filesystem::path artwork_dir() const { return state->paths().profile_artwork_dir(profile_id); }

    TempDir tmp;
    std::shared_ptr<AppState> state;
    std::int64_t profile_id = 0;
};

}  // namespace larkspin::test
