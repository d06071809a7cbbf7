// The text functions the lyrics search scores and converts with: word-overlap
// similarity (in any script), timing levels, LRC to plain text, page fragments
// to text.
#include "core/lyrics_search/text_matching.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::lyrics_search {
namespace {

TEST(Similarity, ScoresTheWordOverlapOfTwoTexts) {
    struct Case {
        const char* a;
        const char* b;
        double score;
    };
    const Case cases[] = {
        {"Hello World", "world, hello!", 100},
        {"a b c d", "a b x y", 50},
        {"one two", "one two three", 100},  // one word set holds the other
        {"one one two", "two", 100},
        {"", "", 100},
        {"", "abc", 0},
        {"abc", "", 0},
        {"abc", "xyz", 0},
        {"a b c", "a x y z", 200.0 * (1.0 / 3) * (1.0 / 4) / (1.0 / 3 + 1.0 / 4)},
        // Letters and digits of every script are words, compared after full
        // lower-casing: two different titles never score 100 only because
        // neither is in Latin letters.
        {"夜に駆ける", "怪物", 0},
        {"夜に駆ける", "夜に駆ける", 100},
        {"夜に駆ける YOASOBI", "YOASOBI 夜に駆ける", 100},
        {"Ёлка", "ёлка", 100},
        {"Über Straße", "über straße", 100},
        {"!!! ...", "?", 100},  // nothing but punctuation on both sides
        {"!!! ...", "abc", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(similarity(c.a, c.b), c.score) << c.a << " | " << c.b;
}

TEST(Similarity, NormalisesToLowerCaseWordsEachKeptOnce) {
    EXPECT_EQ(normalize("Don't Stop-Me!"), "don t stop me ");
    EXPECT_EQ(distinct_words(normalize("The the THE end")), (std::vector<std::string>{"the", "end"}));
}

TEST(TimingLevel, FindsLineTagsAndWordStampsInTheFirstFortyLines) {
    std::string late;
    for (int i = 0; i < 41; ++i) late += "plain\n";
    struct Case {
        std::string text;
        TimingLevel level;
    };
    const Case cases[] = {
        {"[00:12.34]Hello", TimingLevel::LineSynced},
        {"[00:12.34]<00:12.34>Hello", TimingLevel::WordSynced},
        {"[00:12.34]Hello <00:13:50> there", TimingLevel::WordSynced},
        {"[00:12.34]Hello <00:13.> there", TimingLevel::WordSynced},
        {"[00:12.34]Hello <note> there", TimingLevel::LineSynced},
        {"[ar:Someone]", TimingLevel::Plain},
        {"just words\r\n  [01:00.00]indented\r\n", TimingLevel::LineSynced},
        {"", TimingLevel::Plain},
        {late + "[00:01.00]too late", TimingLevel::Plain},
    };
    for (const Case& c : cases) EXPECT_EQ(timing_level(c.text), c.level) << c.text;
}

TEST(LineTags, StripOnlyTimeTags) {
    EXPECT_EQ(strip_line_tag("[00:12.34]Hello"), "Hello");
    EXPECT_EQ(strip_line_tag("[12:xx]odd"), "odd");  // only the digit before ':' counts
    EXPECT_EQ(strip_line_tag("[ar:Someone]"), std::nullopt);
    EXPECT_EQ(strip_line_tag("[:12]x"), std::nullopt);
    EXPECT_EQ(strip_line_tag("no tag"), std::nullopt);
    EXPECT_EQ(strip_line_tag("]"), std::nullopt);
}

TEST(WordStamps, AreRemovedAndEverythingElseStays) {
    EXPECT_EQ(strip_word_stamps("<00:12.34>Hello<00:12.84> world"), "Hello world");
    EXPECT_EQ(strip_word_stamps("<00:12.>a <note> b"), "<00:12.>a <note> b");
    EXPECT_EQ(strip_word_stamps("a <1:2> b <open"), "a  b <open");
}

TEST(SyncedToPlain, DropsTagsAndStampsAndKeepsEmptyLines) {
    EXPECT_EQ(synced_to_plain("[00:01.00][00:05.00] Hi <00:01.50>there"), "Hi there");
    EXPECT_EQ(synced_to_plain("[ar:Someone]\r\n[00:01.00]One\n\n[00:02.00]Two\n"), "[ar:Someone]\nOne\n\nTwo");
}

TEST(HtmlToText, BreaksLinesDropsTagsAndDecodesFewEntities) {
    EXPECT_EQ(html_to_text("a<br/>b &amp; c<i>d</i>"), "a\nb & cd");
    EXPECT_EQ(html_to_text("x<br>y<br />z"), "x\nyz");
    EXPECT_EQ(html_to_text("&lt;&gt;&quot;&#x27;&#39;&nbsp;&#160;"), "<>\"''&nbsp;&#160;");
    EXPECT_EQ(html_to_text("1 < 2"), "1 < 2");
}

}  // namespace
}  // namespace larkspin::lyrics_search
