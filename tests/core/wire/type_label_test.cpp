/*
 * Checks the readable labels that type_label builds from a C++ type, and the notes it gathers on
 * the way. The label itself is short and mentions described types by name only. When a TypeNotes
 * pointer is passed, those types are also recorded there, each with a name, a form sentence and
 * one line per key, string or alternative. Entries stand in the order they are first reached,
 * which is why the tests can index into named().
 */
#include "core/wire/type_label.hpp"

#include "core/wire/test_records.hpp"
#include "core/wire/value.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wire_test {
namespace {

using Lines = std::vector<std::string>;

TEST(WireTypeLabel, EachKindReadsAsItsJsonForm)
{
    // Labels follow the JSON form, not the C++ type: integer width is lost, a unique_ptr reads as
    // what it points to, and a pair reads as a two-element array. Map keys are mentioned only when
    // they are not plain strings, as with TaskKind.
    const std::pair<std::string, std::string> cases[] = {
        {wire::type_label<bool>(), "boolean"},
        {wire::type_label<std::int64_t>(), "integer"},
        {wire::type_label<std::uint8_t>(), "integer"},
        {wire::type_label<double>(), "number"},
        {wire::type_label<float>(), "number"},
        {wire::type_label<std::string>(), "string"},
        {wire::type_label<wire::RawJson>(), "any JSON value"},
        {wire::type_label<wire::Value>(), "any JSON value"},
        {wire::type_label<std::optional<std::vector<std::string>>>(), "optional array of string"},
        {wire::type_label<std::unique_ptr<std::int64_t>>(), "integer"},
        {wire::type_label<std::map<std::string, std::int64_t>>(), "object of integer"},
        {wire::type_label<wire::ObjectMap<bool>>(), "object of boolean"},
        {wire::type_label<std::map<TaskKind, double>>(), "object of number keyed by TaskKind"},
        {wire::type_label<std::pair<std::string, std::int64_t>>(), "[string, integer]"},
        {wire::type_label<std::vector<TaskEntry>>(), "array of TaskEntry"},
        {wire::type_label<std::optional<Predicate>>(), "optional Predicate"},
    };
    for (const auto& [label, want] : cases)
        EXPECT_EQ(label, want);
}

TEST(WireTypeLabel, RecordKeysSayWhichMayBeLeftOut)
{
    wire::TypeNotes notes;
    EXPECT_EQ(wire::type_label<std::vector<TaskEntry>>(&notes), "array of TaskEntry");
    // The vector gets no entry of its own; only TaskEntry and the TaskKind it reaches do. The
    // assertion also guards the indexing below.
    ASSERT_EQ(notes.named().size(), 2U);
    EXPECT_EQ(notes.named()[0].name, "TaskEntry");
    EXPECT_EQ(notes.named()[0].form, "an object with the keys");
    // The mark follows default_init and default_value. The two optional members, detail and
    // eta_ms, carry the word optional instead.
    EXPECT_EQ(notes.named()[0].lines,
              (Lines{"id: integer", "kind: TaskKind", "detail: optional string", "progress: number",
                     "track_ids: array of integer (may be left out)", "retries: integer (may be left out)",
                     "paused: boolean (may be left out)", "eta_ms: optional integer"}));
    EXPECT_EQ(notes.named()[1].name, "TaskKind");
    EXPECT_EQ(notes.named()[1].form, "one of the strings");
    EXPECT_EQ(notes.named()[1].lines, (Lines{R"("library_scan")", R"("analysis")", R"("artwork_fetch")"}));
}

// A recursive tree is described once, top down, and every type it reaches once.
TEST(WireTypeLabel, RecursiveUnionIsDescribedOnce)
{
    wire::TypeNotes notes;
    EXPECT_EQ(wire::type_label<CustomRuleSet>(&notes), "CustomRuleSet");
    std::vector<std::string> names;
    for (const auto& type : notes.named())
        names.push_back(type.name);
    // The order is depth first: tree leads to RuleNode and through its leaf to Predicate before
    // sort brings in CustomSort. RuleNode meets itself again through children and child without a
    // second entry.
    ASSERT_EQ(names, (Lines{"CustomRuleSet", "RuleNode", "Predicate", "CustomSort"}));
    EXPECT_EQ(notes.named()[0].lines,
              (Lines{"tree: RuleNode", "sort: optional CustomSort", "limit: optional integer"}));
    EXPECT_EQ(notes.named()[1].form, R"(an object whose "type" key is one of)");
    EXPECT_EQ(notes.named()[1].lines,
              (Lines{R"("all" {children: array of RuleNode})", R"("any" {children: array of RuleNode})",
                     R"("not" {child: RuleNode})", R"("leaf" {predicate: Predicate})"}));
    // Index 3 is HiRes, which has no fields and so shows empty braces; index 6 is the last
    // alternative, with its fields in described order.
    EXPECT_EQ(notes.named()[2].lines[3], R"("hi_res" {})");
    EXPECT_EQ(notes.named()[2].lines[6], R"("tag_contains" {key: string, value: string})");
}

TEST(WireTypeLabel, UntaggedUnionListsEachShape)
{
    wire::TypeNotes notes;
    EXPECT_EQ(wire::type_label<ServiceReply>(&notes), "ServiceReply");
    ASSERT_EQ(notes.named().size(), 3U);
    EXPECT_EQ(notes.named()[0].form, "any one of");
    // ErrorReply has no description to refer to, so its shape is written inline. Page has one and
    // appears by name, with its keys in its own entry.
    EXPECT_EQ(notes.named()[0].lines, (Lines{"an object {error: ServiceError}", "Page"}));
    EXPECT_EQ(notes.named()[1].name, "ServiceError");
    EXPECT_EQ(notes.named()[2].lines, (Lines{"data: array of string", "total: integer"}));
}

// Notes kept across labels describe a type the second label shares only once.
TEST(WireTypeLabel, NotesSharedAcrossLabelsKeepEachTypeOnce)
{
    wire::TypeNotes notes;
    wire::type_label<TaskEntry>(&notes);
    // TaskKind was already recorded through the kind member of TaskEntry, and optional adds no
    // entry, so the count stays at two. Only the notes matter here, not the returned labels.
    wire::type_label<std::optional<TaskKind>>(&notes);
    EXPECT_EQ(notes.named().size(), 2U);
}

} // namespace
} // namespace wire_test
