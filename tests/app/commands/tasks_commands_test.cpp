/*
 * Runs list_tasks and cancel_task through the command harness against a TaskRegistry that the
 * application state manages. Tasks are started directly on the registry, then the commands list or
 * cancel them, and the returned handles, the cancel hook and the emitted events show the effect.
 * The registry has to be managed before either command can succeed, which the second test shows by
 * calling list_tasks first without one.
 */
#include <gtest/gtest.h>

#include "app/tasks/registry.hpp"
#include "harness.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::Succeeds;

TEST(TaskCommands, ListAndCancel) {
    test::CommandHarness h;
    auto registry = TaskRegistry::create(h.app);
    h.app->state->manage(registry);
    EXPECT_TRUE(Succeeds(h.call("list_tasks"), "[]"));

    int hook_calls = 0;
    // Ids count up from 1 in a new registry, so the scan is task 1 and the radar task 2; the
    // cancel calls below rely on that.
    auto scan = registry->start(TaskKind::LibraryScan, 10, [&] { ++hook_calls; });
    auto radar = registry->start(TaskKind::ReleaseRadar, 0);
    radar.set_detail("Some Artist");
    EXPECT_TRUE(Succeeds(
        h.call("list_tasks"),
        R"([{"id":1,"kind":"library_scan","detail":null,"current":0,"total":10,"cancellable":true,"cancelling":false},)"
        R"({"id":2,"kind":"release_radar","detail":"Some Artist","current":0,"total":0,"cancellable":true,)"
        R"("cancelling":false}])"));

    // Only the first cancel of a running task answers true. Repeating it, or naming an id that was
    // never issued such as 77, answers false and is not an error.
    EXPECT_TRUE(Succeeds(h.call("cancel_task", R"({"id":1})"), "true"));
    EXPECT_TRUE(Succeeds(h.call("cancel_task", R"({"id":1})"), "false"));
    EXPECT_TRUE(Succeeds(h.call("cancel_task", R"({"id":77})"), "false"));
    // The repeated cancel must not run the hook a second time.
    EXPECT_EQ(hook_calls, 1);
    EXPECT_TRUE(scan.is_cancelled());
    EXPECT_FALSE(radar.is_cancelled());

    // The events the interface saw: starts, the cancel (the throttled detail may be
    // dropped), each a whole list.
    const auto events = h.take_events();
    // Stops the test here, because back() on an empty list would be undefined.
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.name, "tasks:changed");
    EXPECT_NE(events.back().payload_json.find(R"("cancelling":true)"), std::string::npos);
}

TEST(TaskCommands, BadIdsAndAMissingRegistryAreRefusedByTheDispatcher) {
    test::CommandHarness h;
    EXPECT_TRUE(Fails(h.call("list_tasks"),
                      R"("state `registry` needed by command `list_tasks` has not been registered with the application")"));
    h.app->state->manage(TaskRegistry::create(h.app));
    EXPECT_TRUE(Fails(h.call("cancel_task", "{}"),
                      R"("invalid args `id` for command `cancel_task`: command cancel_task missing required key id")"));
    // Only the start of the message is compared, since its tail depends on which value was
    // refused.
    for (const char* args : {R"({"id":-1})", R"({"id":"1"})", R"({"id":1.5})", R"({"id":null})"}) {
        const auto a = h.call("cancel_task", args);
        EXPECT_FALSE(a.ok) << args;
        EXPECT_TRUE(a.json.starts_with(R"("invalid args `id` for command `cancel_task`: )")) << args << " -> " << a.json;
    }
}

}  // namespace
}  // namespace larkspin
