/*
 * Compares exact JSON text and decoded members for TaskEntry and CustomRuleSet, whose descriptions
 * in the shared header fix key order, defaults and omissions. One case writes, one reads, and one
 * does both and expects the same text back.
 */
#include "core/wire/test_records.hpp"

#include <gtest/gtest.h>

namespace wire_test {
namespace {

TEST(WireRecords, WritesFieldsInDeclarationOrderWithPresenceRules)
{
    TaskEntry entry;
    entry.id = 42;
    entry.kind = TaskKind::Analysis;
    entry.progress = 120.0;
    // An empty detail is still written as null and retries as 0, because the defaults act on
    // reading only; false paused and absent eta_ms drop out.
    EXPECT_EQ(wire::to_json(entry),
              R"({"id":42,"kind":"analysis","detail":null,"progress":120.0,"track_ids":[],"retries":0})");

    entry.detail = "tag pass";
    entry.paused = true;
    entry.eta_ms = -5;
    EXPECT_EQ(wire::to_json(entry), R"({"id":42,"kind":"analysis","detail":"tag pass","progress":120.0,)"
                                    R"("track_ids":[],"retries":0,"paused":true,"eta_ms":-5})");
}

TEST(WireRecords, ReadsMembersInAnyOrderAndSkipsUnlistedOnes)
{
    auto entry = wire::from_json<TaskEntry>(
        R"({"extra":{"a":[1,{"b":null}]},"progress":1,"kind":"library_scan","id":7,"detail":null,"x":[]})");
    // Must stop here on failure, since the checks below dereference entry.
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->id, 7u);
    EXPECT_EQ(entry->kind, TaskKind::LibraryScan);
    EXPECT_FALSE(entry->detail);
    EXPECT_EQ(entry->progress, 1.0);
    EXPECT_EQ(entry->retries, 3u);    // default_value
    EXPECT_TRUE(entry->track_ids.empty()); // default_init
    EXPECT_FALSE(entry->eta_ms);
}

TEST(WireRecords, RoundTripsARuleTree)
{
    // Has to be spelled just as the writer does it, tag first, no spaces and explicit nulls, or
    // the string comparison fails.
    const std::string text =
        R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"liked"}},)"
        R"({"type":"not","child":{"type":"leaf","predicate":{"kind":"year_min","value":1979}}}]},)"
        R"("sort":null,"limit":null})";
    auto rules = wire::from_json<CustomRuleSet>(text);
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(wire::to_json(*rules), text);
}

} // namespace
} // namespace wire_test
