// Plug-in calls on their own threads: outcomes in order of completion, the time
// limit, one call at a time per plug-in, and cancelled calls that never run.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <variant>

#include "core/base/clock.hpp"
#include "core/base/overloaded.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "support/fake_plugins.hpp"

namespace larkspin::plugins {
namespace {

using Behaviour = test::FakeEnricherHost::Behaviour;
using namespace std::chrono_literals;

// The listing test adds a second plug-in under another world and expects it to stay out of this
// one's list.
constexpr std::string_view kWorld = "larkspin:canvas/v1";

// The requests differ in their plug-in id alone, and they are asked in the order given.
std::vector<EnricherRequest> requests_for(std::initializer_list<const char*> ids) {
    std::vector<EnricherRequest> out;
    for (const char* id : ids) out.push_back(EnricherRequest{id, "iface", "fn", R"({"a":1})"});
    return out;
}

struct EnricherCallsTest : ::testing::Test {
    std::shared_ptr<test::FakeEnricherHost> host = std::make_shared<test::FakeEnricherHost>();
    // Runs after the test body, also when a failed ASSERT left it early, and lets calls that still
    // hang return. Some tests release the host themselves, so release() has to bear a second call.
    void TearDown() override { host->release(); }
};

TEST_F(EnricherCallsTest, EveryKindOfOutcomeArrivesOnceAndTheFanOutEnds) {
    host->add(std::string(kWorld), "answers", Behaviour::Answer, R"("https://cdn.example.com/a.mp4")");
    host->add(std::string(kWorld), "fails", Behaviour::Fail, "no such track");
    host->add(std::string(kWorld), "throws", Behaviour::Throw, "trap: unreachable");
    // Ten seconds is far more than these immediate outcomes need, so a timeout does not blur the
    // result.
    EnricherCalls calls(host, {.limit = 10s});
    auto fan_out = calls.fan_out(requests_for({"answers", "fails", "throws"}));
    std::map<std::string, std::string> seen;
    while (auto outcome = fan_out.next()) {
        // The visitor must handle each alternative and return one common type, which is why "timed
        // out" is wrapped in a std::string. A new kind of outcome without a lambda here does not
        // compile.
        const auto text = std::visit(
            Overloaded{[](const EnricherOutcome::Answered& a) { return "answer " + a.json; },
                       [](const EnricherOutcome::Failed& f) {
                           return std::string(f.error.kind == PluginCallError::Kind::Plugin ? "plugin " : "host ") +
                                  f.error.text;
                       },
                       [](const EnricherOutcome::TimedOut&) { return std::string("timed out"); },
                       [](const EnricherOutcome::Panicked& p) { return "panicked " + p.error; },
                       [](const EnricherOutcome::JoinFailed& j) { return "join failed " + j.error; }},
            outcome->result);
        // emplace() reports false for an id already in the map, so a second outcome for one
        // plug-in fails here.
        EXPECT_TRUE(seen.emplace(outcome->plugin_id, text).second) << outcome->plugin_id;
    }
    // Calls finish in no fixed order, so the outcomes are compared as a map. An exception thrown
    // by the host arrives as Panicked with its text, and an error returned by the plug-in as
    // Failed.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"answers", R"(answer "https://cdn.example.com/a.mp4")"},
                                                        {"fails", "plugin no such track"},
                                                        {"throws", "panicked trap: unreachable"}}));
    // Any of the three may be first in the host's list; they carry the same argument, so it does
    // not matter which.
    EXPECT_EQ(host->requests().front().argument_json, R"({"a":1})");
    EXPECT_FALSE(fan_out.next());
    EXPECT_FALSE(calls.fan_out({}).next());
}

TEST_F(EnricherCallsTest, AHungPluginTimesOutWhileAnotherAnswersAtOnce) {
    host->add(std::string(kWorld), "hangs", Behaviour::Hang, R"("late")");
    host->add(std::string(kWorld), "quick", Behaviour::Answer, R"("quick")");
    EnricherCalls calls(host, {.limit = 300ms});
    // Taken before the calls start, so the limit cannot begin earlier than `start` and the check
    // for at least 300 ms holds.
    const auto start = std::chrono::steady_clock::now();
    auto fan_out = calls.fan_out(requests_for({"hangs", "quick"}));
    auto first = fan_out.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->plugin_id, "quick");
    // The hanging plug-in was asked first, yet the quick answer must come before the limit, not
    // after waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
    auto second = fan_out.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->plugin_id, "hangs");
    EXPECT_TRUE(std::holds_alternative<EnricherOutcome::TimedOut>(second->result));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    // The timeout was that call's one outcome, so the fan-out is over although the call is still
    // running in the host.
    EXPECT_FALSE(fan_out.next());
    // The late answer of the timed-out call is dropped.
    host->release();
    EXPECT_FALSE(fan_out.next());
}

TEST_F(EnricherCallsTest, EveryPluginAskedIsCalledAtOnceHoweverManyHang) {
    const std::vector<std::string> hung = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"};
    std::vector<EnricherRequest> requests;
    for (const auto& id : hung) {
        host->add(std::string(kWorld), id, Behaviour::Hang, R"("late")");
        requests.push_back(EnricherRequest{id, "iface", "fn", "{}"});
    }
    host->add(std::string(kWorld), "quick", Behaviour::Answer, R"("quick")");
    requests.push_back(EnricherRequest{"quick", "iface", "fn", "{}"});
    // Longer than the ten seconds waited below, so the hung calls cannot time out first and be
    // taken for the first outcome.
    EnricherCalls calls(host, {.limit = 30s});
    auto fan_out = calls.fan_out(std::move(requests));
    // The last one asked answers while eight plug-ins before it hang.
    auto first = fan_out.next(clock::monotonic_ms() + 10'000);
    // next() gives nothing once its deadline passes. If calls shared a small number of threads,
    // the eight hung ones could hold them all and this would read "nothing".
    EXPECT_EQ(first ? first->plugin_id : "nothing", "quick");
    // Shows that the hung calls had really reached the host and were not still waiting for a
    // thread.
    for (const auto& id : hung) EXPECT_TRUE(host->wait_for_calls(id, 1, std::chrono::seconds(1))) << id;
    // Before the calls go: their threads end only once the hung calls return.
    host->release();
}

TEST_F(EnricherCallsTest, CallsIntoOnePluginWaitForEachOtherAndACancelledOneNeverRuns) {
    host->add(std::string(kWorld), "hangs", Behaviour::Hang, R"("late")");
    EnricherCalls calls(host, {.limit = 200ms});
    {
        auto first = calls.fan_out(requests_for({"hangs"}));
        // Makes sure the first call is already inside the plug-in, so the second one has to queue
        // behind it.
        ASSERT_TRUE(host->wait_for_calls("hangs", 1));
        auto second = calls.fan_out(requests_for({"hangs"}));
        // The second call waits for the plug-in, and that wait counts against its limit.
        auto outcome = second.next();
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(std::holds_alternative<EnricherOutcome::TimedOut>(outcome->result));
        // The second call timed out while queued, so the host has seen just the first.
        EXPECT_EQ(host->calls("hangs"), 1U);
        // Both fan-outs go here: the queued call is cancelled, the running one is not.
    }
    host->release();
    // After release() a hanging plug-in returns its text, so this call is answered. It can start
    // only when the first one has left the plug-in.
    auto third = calls.fan_out(requests_for({"hangs"}));
    auto outcome = third.next();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(std::holds_alternative<EnricherOutcome::Answered>(outcome->result));
    EXPECT_EQ(std::get<EnricherOutcome::Answered>(outcome->result).json, R"("late")");
    // Calls into one plug-in run in order: the cancelled one would have run before this one.
    EXPECT_EQ(host->calls("hangs"), 2U);
}

TEST_F(EnricherCallsTest, ListingGoesToTheHost) {
    host->add(std::string(kWorld), "a", Behaviour::Answer);
    host->add("larkspin:metadata/v1", "b", Behaviour::Answer);
    EnricherCalls calls(host);
    EXPECT_EQ(calls.enabled_plugins(kWorld, std::nullopt), std::vector<std::string>{"a"});
    host->fail_listing("database is locked");
    // The host's error text is passed on unchanged.
    EXPECT_EQ(calls.enabled_plugins(kWorld, std::nullopt), tl::unexpected(std::string("database is locked")));

    EnricherCalls none(std::make_shared<NoPluginsHost>());
    // Having no plug-ins is an empty list, not an error.
    EXPECT_EQ(none.enabled_plugins(kWorld, std::nullopt), std::vector<std::string>{});
}

}  // namespace
}  // namespace larkspin::plugins
