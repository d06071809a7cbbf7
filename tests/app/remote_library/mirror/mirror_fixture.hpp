#pragma once
// A profile signed in to the companion stand-in, with the catalogue commands
// in a real command table; the stand-in's catalogue from a generated or
// explicit world, its per-path request counts, and the profile database read
// back by the sqlite3 tool.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/commands/harness.hpp"
#include "app/commands/remote/remote_commands.hpp"
#include "app/preferences/offline.hpp"
#include "core/wire/value.hpp"
#include "support/companion_profile.hpp"
#include "support/sqlite3_query.hpp"

namespace larkspin::test {

class MirrorTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        commands::register_remote_catalogue_commands(harness.table);
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
        sign_in_here();
    }
    void TearDown() override { offline::set_offline(false); }

    // Calls the command and waits up to a minute (a large world takes a while).
    Answer call(const std::string& name, const std::string& args = "{}") {
        auto answered = harness.start(name, args);
        if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return {};
        }
        return answered.get();
    }
    Answer mirror() { return call("remote_mirror_catalogue"); }
    wire::Value report_of(const Answer& answer) {
        EXPECT_TRUE(answer.ok) << answer.json;
        auto parsed = wire::Value::parse(answer.json);
        return parsed ? *parsed : wire::Value{};
    }

    void world(std::string_view json) { ASSERT_TRUE(peer->control("world", json)); }
    void generated(std::string_view members) { world(std::string(R"({"catalogue":{"generate":)") + std::string(members) + "}}"); }
    void edit(std::string_view op) { ASSERT_TRUE(peer->control("catalogue", op)); }
    void forget_requests() { ASSERT_TRUE(peer->control("clear_requests")); }
    // Requests per raw path since the log was last cleared.
    wire::Value counters() const {
        const auto answer = peer->control("counters");
        if (!answer) return wire::Value{};
        auto parsed = wire::Value::parse(*answer);
        return parsed ? *parsed : wire::Value{};
    }
    // Requests whose raw path starts with `head`.
    std::int64_t requests_under(std::string_view head) const {
        std::int64_t n = 0;
        const auto counts = counters();
        for (const auto& [path, count] : counts.members())
            if (std::string_view(path).starts_with(head)) n += *count.if_int();
        return n;
    }

    std::string sql(std::string_view query) const {
        return sqlite3_query(state->paths().profile_db_path(profile_id), tmp.path(), query);
    }
    std::vector<std::string> event_payloads(std::string_view name) {
        std::vector<std::string> payloads;
        for (const auto& e : harness.take_events())
            if (e.name == name) payloads.push_back(e.payload_json);
        return payloads;
    }

    CommandHarness harness;
};

}  // namespace larkspin::test
