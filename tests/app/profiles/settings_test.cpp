/*
 * Runs the profile setting commands in the test process and checks their answers, the events they
 * announce and the rows they leave. Settings belong to the active profile, so a test activates one
 * before it writes, and expectedProfileId makes a command refuse when another profile, or none, is
 * active. Events collect in h until they are taken, so they are drained before the step whose
 * events are counted.
 */
#include <gtest/gtest.h>

#include "app/state/activation.hpp"
#include "fixture.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::Succeeds;

class ProfileSettings : public test::ProfilesFixture {
protected:
    // Reads one column of a setting's row straight from the active profile's database, bypassing
    // the commands under test. No active profile, no row and a database error all come back as
    // nullopt. The column name is joined into the SQL because a placeholder can only stand for a
    // value; the key is bound.
    std::optional<std::string> stored(const std::string& column, const std::string& key) {
        auto leased = state->profile_pool();
        if (!leased) return std::nullopt;
        auto v = leased->pool->with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::optional<std::string>, DatabaseError> {
                auto stmt = c.prepare("SELECT " + column + " FROM profile_setting WHERE key = ?");
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto b = stmt->bind(1, key); !b) return tl::unexpected(b.error());
                auto row = stmt->step();
                if (!row || !*row) return std::nullopt;
                return stmt->column_text(0);
            });
        return v ? *v : std::nullopt;
    }
};

TEST_F(ProfileSettings, WritesAreStoredReadBackAndAnnouncedEachTime) {
    const auto id = create("P");
    ASSERT_TRUE(state::activate_profile(*state, id));
    // Drops whatever creating and activating the profile announced, so the counts below cover the
    // writes alone.
    h.take_events();
    EXPECT_TRUE(Succeeds(h.call("get_profile_setting", R"({"key":"no.such.key"})"), "null"));
    const std::string args = R"({"key":"ui.theme","value":"dark","valueType":"string","expectedProfileId":)" +
                             std::to_string(id) + "}";
    // The second round stores the same value again and must still announce it: an unchanged write
    // is not silent.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Succeeds(h.call("set_profile_setting", args), "null"));
        const auto events = h.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "profile-setting:changed");
        EXPECT_EQ(events[0].payload_json, R"({"key":"ui.theme","source":"main"})");
    }
    // The event names the window that made the change, so others can follow it.
    EXPECT_TRUE(Succeeds(h.call("set_profile_setting", args, "mini"), "null"));
    const auto from_mini = h.take_events();
    ASSERT_EQ(from_mini.size(), 1u);
    EXPECT_EQ(from_mini[0].payload_json, R"({"key":"ui.theme","source":"mini"})");
    EXPECT_TRUE(Succeeds(h.call("get_profile_setting", R"({"key":"ui.theme","expectedProfileId":)" +
                                                           std::to_string(id) + "}"),
                         R"("dark")"));
    // A missing row falls back to "1", which leaves remainder 1 below and so fails the check
    // instead of passing unnoticed.
    const auto updated = std::stoll(stored("updated_at", "ui.theme").value_or("1"));
    EXPECT_EQ(updated % 1000, 0);  // whole seconds
    EXPECT_EQ(stored("value_type", "ui.theme"), "string");
}

TEST_F(ProfileSettings, Refusals) {
    const auto first = create("First");
    const auto second = create("Second");
    struct Case {
        const char* what;
        bool active;
        std::string command, args, answer;
    };
    const auto other = std::to_string(second);
    // The second profile is never activated, so its id is an expectation that cannot match: the
    // message gives None with no profile active and Some(id) with the first one active. The last
    // answer needs the x delimiter because its text contains a parenthesis followed by a quote,
    // which would end a plain raw string.
    const std::vector<Case> cases = {
        {"no active profile", false, "get_profile_setting", R"({"key":"k"})", R"("no profile is currently active")"},
        {"no active profile, expected", false, "set_profile_setting",
         R"({"key":"k","value":"v","valueType":"string","expectedProfileId":)" + other + "}",
         "\"active profile changed (expected id=" + other + ", active id=None)\""},
        {"another profile active", true, "set_profile_setting",
         R"({"key":"k","value":"v","valueType":"string","expectedProfileId":)" + other + "}",
         "\"active profile changed (expected id=" + other + ", active id=Some(" + std::to_string(first) + "))\""},
        {"value type outside the four", true, "set_profile_setting", R"({"key":"k","value":"v","valueType":"float"})",
         R"x("database error: CHECK constraint failed: value_type IN ('string', 'int', 'bool', 'json')")x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets the activation it needs, so none depends on the one before it.
        if (c.active) ASSERT_TRUE(state::activate_profile(*state, first));
        else state::deactivate(*state);
        h.take_events();
        EXPECT_TRUE(Fails(h.call(c.command, c.args), c.answer));
        EXPECT_TRUE(h.take_events().empty());
        // stored reads through the active profile, so the check that nothing was written means
        // something only when there is one.
        if (c.active) {
            EXPECT_EQ(stored("value", "k"), std::nullopt);
        }
    }
    // The first profile is still active from the last case, so this refusal comes from the missing
    // key alone.
    const auto missing = h.call("set_profile_setting", R"({"key":"k","value":"v"})");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.json.find("missing required key valueType"), std::string::npos) << missing.json;
}

}  // namespace
}  // namespace larkspin
