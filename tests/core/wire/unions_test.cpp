/*
 * Runs union descriptions through reading and writing and compares exact results, error texts
 * included. Most cases sit in tables of input and expected output, where a successful read is
 * written back, so one string shows both what was understood and its normal form. Tagged unions
 * are read from an object or an array but written as an object with the tag first. Untagged ones
 * are matched by trying the alternatives in turn.
 */
#include "core/wire/test_records.hpp"

#include <gtest/gtest.h>

namespace wire_test {
namespace {

// Reads a predicate and writes it back: "" plus the written form, or the failure text.
std::string predicate_round_trip(std::string_view text)
{
    // Reading with from_value gives messages without a position, so the predicate tables hold
    // none; the rule trees use from_json, whose messages end in line and column.
    auto p = wire::from_value<Predicate>(text);
    return p ? wire::to_json(*p) : "error: " + p.error();
}

// Follows the order of the alternatives in the description of Predicate, so a change there must be
// repeated here.
constexpr const char* all_kinds =
    "expected one of `title_contains`, `year_min`, `bpm_max`, `hi_res`, `liked`, `tag_present`, `tag_contains`";

TEST(WireTaggedUnion, PredicateObjectForm)
{
    struct Case {
        const char* text;
        std::string result;
    };
    const Case cases[] = {
        {R"({"kind":"title_contains","value":"live"})", R"({"kind":"title_contains","value":"live"})"},
        {R"({"value":"live","kind":"title_contains"})", R"({"kind":"title_contains","value":"live"})"},
        {R"({"kind":"year_min","value":-5})", R"({"kind":"year_min","value":-5})"},
        {R"({"kind":"bpm_max","value":120})", R"({"kind":"bpm_max","value":120.0})"},
        {R"({"kind":"liked","value":true,"x":{"y":[]}})", R"({"kind":"liked"})"},
        {R"({"kind":"tag_present","key":"MOOD","value":"calm"})", R"({"kind":"tag_present","key":"MOOD"})"},
        {R"({"value":"calm","kind":"tag_contains","key":"MOOD"})",
         R"({"kind":"tag_contains","key":"MOOD","value":"calm"})"},
        {R"({"\u006bind":"hi_res"})", R"({"kind":"hi_res"})"},
        {R"({"kind":"title_contains"})", "error: missing field `value`"},
        {R"({"kind":"title_contains","value":null})", "error: invalid type: null, expected a string"},
        {R"({"kind":"title_contains","value":5})", "error: invalid type: integer `5`, expected a string"},
        {R"({"kind":"year_min","value":1990.0})", "error: invalid type: floating point `1990.0`, expected i64"},
        {R"({"kind":"title_contains","value":"a","value":"b"})", "error: duplicate field `value`"},
        {R"({"value":"a"})", "error: missing field `kind`"},
        {R"({"kind":"liked","kind":"liked"})", "error: duplicate field `kind`"},
        {R"({"kind":"Liked"})", std::string("error: unknown variant `Liked`, ") + all_kinds},
        {R"({"kind":5})", "error: invalid type: integer `5`, expected a string"},
        {R"({"kind":null})", "error: invalid type: null, expected a string"},
        {R"("liked")", "error: invalid type: string \"liked\", expected internally tagged enum Predicate"},
        {R"({"kind":"liked","x":[1,]})", "error: trailing comma"}, // skipped members are still JSON
    };
    for (const auto& c : cases)
        EXPECT_EQ(predicate_round_trip(c.text), c.result) << c.text;
}

TEST(WireTaggedUnion, PredicateArrayForm)
{
    struct Case {
        const char* text;
        std::string result;
    };
    // The first element is the tag and the rest are the fields by position. Lengths in the errors
    // leave the tag out, so ["tag_contains","MOOD"] has length 1 where 2 are expected. Surplus
    // elements are errors here, unlike surplus members of an object: ["liked",true] fails, though
    // {"kind":"liked","value":true} is accepted.
    const Case cases[] = {
        {R"(["title_contains","live"])", R"({"kind":"title_contains","value":"live"})"},
        {R"(["tag_contains","MOOD","calm"])", R"({"kind":"tag_contains","key":"MOOD","value":"calm"})"},
        {R"(["liked"])", R"({"kind":"liked"})"},
        {R"([])", "error: missing field `kind`"},
        {R"(["title_contains"])",
         "error: invalid length 0, expected struct variant Predicate::TitleContains with 1 element"},
        {R"(["tag_contains","MOOD"])",
         "error: invalid length 1, expected struct variant Predicate::TagContains with 2 elements"},
        {R"(["title_contains","a","b"])", "error: invalid length 2, expected 1 element in sequence"},
        {R"(["liked",true])", "error: invalid length 1, expected unit variant Predicate::Liked"},
        {R"(["nope"])", std::string("error: unknown variant `nope`, ") + all_kinds},
        {R"([1])", "error: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(predicate_round_trip(c.text), c.result) << c.text;
}

TEST(WireTaggedUnion, RuleTrees)
{
    struct Case {
        const char* text;
        std::string result;
    };
    // Both forms may be mixed at any depth, as with an array leaf holding an object predicate.
    // Positions depend on the fault: a missing field is reported at the closing bracket, so
    // {"type":"all"} gives column 14, its last character, while a bad value is reported where it
    // starts, so the null child gives column 23.
    const Case cases[] = {
        {R"({"children":[],"type":"all"})", R"({"type":"all","children":[]})"},
        {R"({"type":"leaf","predicate":{"kind":"liked"},"comment":"x"})",
         R"({"type":"leaf","predicate":{"kind":"liked"}})"},
        {R"(["not",["leaf",["year_min",1979]]])",
         R"({"type":"not","child":{"type":"leaf","predicate":{"kind":"year_min","value":1979}}})"},
        {R"({"type":"any","children":[["leaf",{"kind":"hi_res"}],{"predicate":{"kind":"liked"},"type":"leaf"}]})",
         R"({"type":"any","children":[{"type":"leaf","predicate":{"kind":"hi_res"}},)"
         R"({"type":"leaf","predicate":{"kind":"liked"}}]})"},
        {R"({"type":"all"})", "error: missing field `children` at line 1 column 14"},
        {R"({"type":"not","children":[]})", "error: missing field `child` at line 1 column 28"},
        {R"({"type":"not","child":null})", "error: invalid type: null, expected internally tagged enum RuleNode at line 1 column 23"},
        {R"({"type":"AND","children":[]})",
         "error: unknown variant `AND`, expected one of `all`, `any`, `not`, `leaf` at line 1 column 9"},
        {R"(["all"])", "error: invalid length 0, expected struct variant RuleNode::All with 1 element at line 1 column 7"},
        // A fault deep inside buffered members is reported where it stands in the text.
        {"{\"children\":[{\"predicate\":{\"value\":\n  1.5,\"kind\":\"year_min\"},\"type\":\"leaf\"}],\"type\":\"all\"}",
         "error: invalid type: floating point `1.5`, expected i64 at line 2 column 3"},
    };
    for (const auto& c : cases) {
        // Parses the whole text with from_json so that the position in the message is checked as
        // well.
        auto node = wire::from_json<RuleNode>(c.text);
        EXPECT_EQ(node ? wire::to_json(*node) : "error: " + node.error(), c.result) << c.text;
    }
}

TEST(WireTaggedUnion, WritesTagFirstAndTagOnlyVariants)
{
    EXPECT_EQ(wire::to_json(Predicate{TagContains{"MOOD", "calm"}}),
              R"({"kind":"tag_contains","key":"MOOD","value":"calm"})");
    EXPECT_EQ(wire::to_json(Predicate{HiRes{}}), R"({"kind":"hi_res"})");
    RuleNode tree{AllOf{}};
    // Here std::get accepts a RuleNode because it derives from the variant, and emplace_back can
    // build one from a Leaf through the inherited constructors.
    std::get<AllOf>(tree).children.emplace_back(Leaf{Predicate{Liked{}}});
    std::get<AllOf>(tree).children.emplace_back(NotOf{std::make_unique<RuleNode>(Leaf{Predicate{YearMin{1979}}})});
    // The move is required, since a tree that can hold a NotOf cannot be copied. From here on the
    // contents belong to rules, and tree must not be read again.
    CustomRuleSet rules{std::move(tree), std::nullopt, std::nullopt};
    EXPECT_EQ(wire::to_json(rules),
              R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"liked"}},)"
              R"({"type":"not","child":{"type":"leaf","predicate":{"kind":"year_min","value":1979}}}]},)"
              R"("sort":null,"limit":null})");
}

TEST(WireUntaggedUnion, TriesAlternativesInOrder)
{
    auto error = wire::from_json<ServiceReply>(R"({"error":{"type":"Exception","message":"Quota","code":4}})");
    ASSERT_TRUE(error) << error.error();
    // Both the tag-free shape and the nested record have to match for this alternative to be
    // chosen.
    EXPECT_EQ(std::get<ErrorReply>(*error).error, (ServiceError{"Exception", "Quota", 4}));

    // The first alternative fails inside "error"; the page still matches.
    auto page = wire::from_json<ServiceReply>(R"({"data":["a","b"],"total":2,"error":{"type":"x"}})");
    ASSERT_TRUE(page) << page.error();
    // The error object lacks message and code, so ErrorReply is ruled out and the same text is
    // read again as a Page, for which "error" is just an unlisted key.
    EXPECT_EQ(std::get<Page>(*page), (Page{{"a", "b"}, 2}));
    // The skipped "error" member is not kept, so it is absent from the output. No alternative name
    // is written either.
    EXPECT_EQ(wire::to_json(*page), R"({"data":["a","b"],"total":2})");
    EXPECT_EQ(wire::to_json(*error), R"({"error":{"type":"Exception","message":"Quota","code":4}})");

    // A described record keeps its array form as an alternative.
    auto array_page = wire::from_json<ServiceReply>(R"([["a"],1])");
    ASSERT_TRUE(array_page) << array_page.error();
    // Elements go by field order, data and then total. The outer array is therefore one page, not
    // a list of pages.
    EXPECT_EQ(std::get<Page>(*array_page).total, 1);

    // No match: the message names no place; a syntax fault still does.
    EXPECT_EQ(wire::from_json<ServiceReply>(R"({"total":1})").error(),
              "data did not match any variant of untagged enum ServiceReply");
    // The array form of Page needs an array as its first element, and 1 is not one.
    EXPECT_EQ(wire::from_json<ServiceReply>("[1]").error(),
              "data did not match any variant of untagged enum ServiceReply");
    // A syntax fault is not treated as a failed match: it ends the read with its own message, at
    // column 10 where the closing brace stands in place of a value.
    EXPECT_EQ(wire::from_json<ServiceReply>(R"({"error":})").error(), "expected value at line 1 column 10");

    // Failed attempts leave the nesting count as they found it, however many there are.
    std::string many = "[";
    // Each entry repeats the failing error object from above, so a nesting level left behind by a
    // failed attempt would add up over 300 entries and could trip a depth limit. The comma is put
    // before every entry but the first.
    for (int i = 0; i < 300; ++i)
        many += std::string(i ? "," : "") + R"({"data":[],"total":1,"error":{"type":"x"}})";
    many += "]";
    auto replies = wire::from_json<std::vector<ServiceReply>>(many);
    // One unreadable entry would fail the whole vector, so success here covers all of them.
    ASSERT_TRUE(replies) << replies.error();
    EXPECT_EQ(replies->size(), 300u);
}

} // namespace
} // namespace wire_test
