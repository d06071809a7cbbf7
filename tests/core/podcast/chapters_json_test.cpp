/*
 * Reads podcast chapter documents in JSON, where starts are seconds and become milliseconds. A
 * faulty entry is skipped by itself, whereas text that isn't a document with a chapters array
 * gives no result at all. An empty list and no result are thus different answers, and the cases
 * check for a result before they look at its contents.
 */
#include "core/podcast/chapters_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::podcast {
namespace {

std::string document(const std::string& entries) { return R"({"version":"1.2.0","chapters":[)" + entries + "]}"; }

TEST(ChaptersJson, SortsAndKeepsTheFirstOfEqualStarts) {
    const auto got = parse_json_chapters(
        document(R"({"startTime":30,"title":"B"},{"startTime":0,"title":"A"},{"startTime":30,"title":"C"})"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<Chapter>{{0, "A"}, {30'000, "B"}}));
}

TEST(ChaptersJson, EntriesAreJudgedOneByOne) {
    struct Case {
        const char* entry;
        std::vector<Chapter> want;
    };
    // 359999.999 s is the last start accepted, as 359,999,999 ms; 360000 s is already out.
    // Negative zero counts as zero. Just the boolean false in toc hides an entry, so the string
    // "false" doesn't. Titles lose their markup, entities are decoded and blanks collapsed; a
    // title with nothing left, like a lone tag, drops the entry.
    const std::vector<Case> cases = {
        {R"({"startTime":359999.999,"title":"t"})", {{359'999'999, "t"}}},
        {R"({"startTime":360000,"title":"t"})", {}},
        {R"({"startTime":-1,"title":"t"})", {}},
        {R"({"startTime":-0.0,"title":"t"})", {{0, "t"}}},
        {R"({"startTime":"5","title":"t"})", {}},
        {R"({"startTime":90,"title":"t"})", {{90'000, "t"}}},
        {R"({"startTime":1,"title":5})", {}},
        {R"({"startTime":1})", {}},
        {R"({"startTime":1,"title":"t","toc":false})", {}},
        {R"({"startTime":1,"title":"t","toc":true})", {{1000, "t"}}},
        {R"({"startTime":1,"title":"t","toc":"false"})", {{1000, "t"}}},
        {R"({"startTime":1,"title":"<br/>"})", {}},
        {R"({"startTime":1,"title":"a \t  b &amp; <i>c</i>"})", {{1000, "a b & c"}}},
        {R"(7)", {}},
    };
    for (const auto& c : cases) {
        const auto got = parse_json_chapters(document(c.entry));
        // Even an entry that isn't an object, such as 7, must leave the document readable.
        ASSERT_TRUE(got) << c.entry;
        EXPECT_EQ(*got, c.want) << c.entry;
    }
}

TEST(ChaptersJson, LongTitlesAreCutBeforeCleaning) {
    const auto got = parse_json_chapters(document(R"({"startTime":0,"title":")" + std::string(5000, 'x') + "\"}"));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().title, std::string(300, 'x'));
}

TEST(ChaptersJson, WhatIsNoDocumentGivesNone) {
    for (const char* bad : {"", "[]", R"({"chapters":{}})", R"({"version":"1"})", "{", "null", R"({"chapters":"x"})"}) {
        EXPECT_FALSE(parse_json_chapters(bad)) << bad;
    }
    // An empty array is still a valid document: the result is present and holds no chapters.
    const auto empty = parse_json_chapters(R"({"chapters":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ChaptersJson, SizeLimitIsExact) {
    const std::string head = R"({"chapters":[{"startTime":1,"title":"t"}],"pad":")";
    // The 2 stands for the closing quote and brace. The padding sits inside a string under an
    // extra key, so the text stays valid JSON at the limit and one byte beyond it.
    std::string exact = head + std::string(kChaptersDocumentLimit - head.size() - 2, ' ') + "\"}";
    ASSERT_EQ(exact.size(), kChaptersDocumentLimit);
    EXPECT_TRUE(parse_json_chapters(exact));
    exact.insert(head.size(), " ");
    EXPECT_FALSE(parse_json_chapters(exact));
}

}  // namespace
}  // namespace larkspin::podcast
