/*
 * Runs ttml_split_words over a table of texts and starting word lists, and checks the JSON form of
 * Word. The splitter edits the list in place: joined on the last word means no white space has
 * followed it yet, so the next text either continues that word or, with leading white space, ends
 * it first.
 */
#include "core/lyrics/ttml_words.hpp"

#include <gtest/gtest.h>

#include "core/wire/codec.hpp"

namespace larkspin {
namespace {

using lyrics::Word;

Word word(std::string text, bool joined) { return Word{std::move(text), std::nullopt, std::nullopt, joined}; }

TEST(TtmlSplitWords, SpansJoinOrSeparateWordsByTheirWhiteSpace) {
    struct Case {
        const char* name;
        std::vector<Word> before;
        std::string text;
        std::vector<Word> after;
    };
    // In the first case the leading space of lo clears joined on Hel, and lo itself stays joined
    // because nothing has followed it.
    const Case cases[] = {
        {"leading space ends the word before", {word("Hel", true)}, " lo", {word("Hel", false), word("lo", true)}},
        {"trailing space ends the last word",
         {},
         "ve you ",
         {word("ve", false), word("you", false)}},
        {"syllable continues", {word("Hel", true)}, "lo", {word("Hel", true), word("lo", true)}},
        {"runs of white space are one break",
         {},
         "a \t\n b",
         {word("a", false), word("b", true)}},
        {"white space only", {word("end", true)}, "  ", {word("end", false)}},
        {"empty text changes nothing", {word("end", true)}, "", {word("end", true)}},
        {"leading space with no word before", {}, " x", {word("x", true)}},
        // U+00A0 no-break space, U+3000 ideographic space and U+2028 line separator
        // are Unicode white space; U+200B zero-width space is not.
        {"Unicode white space", {}, "a\u00A0b\u3000c\u2028", {word("a", false), word("b", false), word("c", false)}},
        {"zero-width space is part of a word", {}, "a\u200Bb", {word("a\u200Bb", true)}},
        {"non-breaking space at the start", {word("x", true)}, "\u00A0y", {word("x", false), word("y", true)}},
    };
    for (const auto& c : cases) {
        // The splitter changes its argument and the table is const, so each case works on a copy.
        auto words = c.before;
        lyrics::ttml_split_words(c.text, words);
        EXPECT_EQ(words, c.after) << c.name;
    }
}

TEST(LyricWord, JsonFormLeavesOutAbsentTimesAndFalseJoined) {
    EXPECT_EQ(wire::to_json(word("lo", false)), R"({"text":"lo"})");
    EXPECT_EQ(wire::to_json(Word{"lo", 1500, 1800, true}), R"({"text":"lo","beginMs":1500,"endMs":1800,"joined":true})");
    // Key order does not matter, and the absent fields fall back to no end and joined false. A
    // negative time or a missing text makes the read fail.
    auto read = wire::from_json<Word>(R"({"beginMs":10,"text":"a"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (Word{"a", 10, std::nullopt, false}));
    EXPECT_FALSE(wire::from_json<Word>(R"({"text":"a","beginMs":-5})").has_value());
    EXPECT_FALSE(wire::from_json<Word>(R"({"beginMs":1})").has_value());
}

}  // namespace
}  // namespace larkspin
