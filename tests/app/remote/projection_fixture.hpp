#pragma once
// A real profile database for the projection's writers: statements run in a
// write transaction of the profile's pool, and the sqlite3 tool reads back what
// was committed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/remote/sync_records.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/codec.hpp"
#include "support/active_profile.hpp"
#include "support/sqlite3_query.hpp"

namespace larkspin::test {

class ProjectionTest : public ActiveProfileTest {
protected:
    // Runs fn on a write transaction and commits; the result of fn is asserted.
    template <class Fn>
    void in_tx(Fn&& fn) {
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        auto tx = state::profile_setting_write_lock(**pool);
        ASSERT_TRUE(tx) << tx.error().to_string();
        auto done = fn(**tx);
        ASSERT_TRUE(done) << done.error().to_string();
        ASSERT_TRUE(tx->commit());
    }

    // The sqlite3 program's answer to `query` on the profile database.
    std::string sql(std::string_view query) const {
        return sqlite3_query(state->paths().profile_db_path(profile_id), tmp.path(), query);
    }

    template <class T>
    static T parse(std::string_view json) {
        auto read = wire::from_json<T>(json);
        EXPECT_TRUE(read) << json << ": " << (read ? "" : read.error());
        return read ? std::move(*read) : T{};
    }
};

}  // namespace larkspin::test
