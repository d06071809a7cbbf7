#pragma once
// A profile signed in to the companion stand-in, with the change commands in a
// real command table, and the profile database read back by the sqlite3 tool.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "app/commands/harness.hpp"
#include "app/commands/remote/remote_commands.hpp"
#include "app/remote/changes/drain.hpp"
#include "support/companion_profile.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

class ChangeQueueTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        commands::register_remote_change_commands(harness.table);
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
    }

    Answer call(const std::string& name, const std::string& args) { return harness.call(name, args); }
    // One more pass, queued behind every pass the commands started, so that
    // when it returns they have all run.
    void settle() {
        auto done = remote::drain::push_pending(access);
        EXPECT_TRUE(done) << done.error().to_string();
    }

    // The sqlite3 tool's answer, rows joined by "\n", columns by "|", NULL as "NULL".
    std::string sql(std::string_view query) const {
        const auto file = tmp.path() / "query.sql";
        std::ofstream(file, std::ios::trunc) << ".nullvalue NULL\n" << query << ";\n";
        std::string out = tool_output({"sqlite3", "-batch", "-init", file.string(),
                                       state->paths().profile_db_path(profile_id).string(), ".quit"});
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string payloads() const { return sql("SELECT payload FROM remote_mutation ORDER BY id"); }
    void world(std::string_view json) { ASSERT_TRUE(peer->control("world", json)); }

    CommandHarness harness;
};

}  // namespace larkspin::test
