/*
 * Parses TTML strings and compares the documents they give, covering time values, refusals, word
 * splitting, background vocals, agents, parts, head metadata and nested paragraphs. Body and head
 * fragments are wrapped into a full document by tt and parsed through read, while expected
 * failures go through error_of. The last test writes a document out and parses it again, so it
 * depends on the writer as well and has to allow for what writing fills in.
 */
#include <gtest/gtest.h>

#include "core/lyrics/ttml.hpp"
#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using lyrics::AgentKind;
using lyrics::Document;
using lyrics::Line;
using lyrics::Translation;
using lyrics::Word;
using test::document_of;
using test::lyric_line;
using test::timed_word;
using test::untimed_word;

// The message is streamed only when the check fails, so doc.error() is not touched on a parsed
// document. After a failure the test goes on with an empty Document instead of dereferencing an
// error.
Document read(const std::string& text) {
    auto doc = lyrics::ttml::parse(text);
    EXPECT_TRUE(doc) << lyrics::to_string(doc.error());
    return doc ? *doc : Document{};
}

std::string error_of(const std::string& text) {
    auto doc = lyrics::ttml::parse(text);
    EXPECT_FALSE(doc);
    return doc ? std::string() : lyrics::to_string(doc.error());
}

// Both fragments go in as raw XML, so a caller escapes its own text. The root declares the ttm and
// itunes prefixes the fragments use.
std::string tt(const std::string& body, const std::string& head = "") {
    return R"(<tt xmlns="http://www.w3.org/ns/ttml" xmlns:ttm="http://www.w3.org/ns/ttml#metadata" )"
           R"(xmlns:itunes="http://music.apple.com/lyric-ttml-internal"><head><metadata>)" +
           head + "</metadata></head><body>" + body + "</body></tt>";
}

// Worked values: 0.025m is 0.025 * 60 = 1.5 s, and 1:-2 is 60 - 2 = 58 s because a field may carry
// a sign. A negative total becomes 0, and the result is rounded to the nearest millisecond, so
// 0.0005 gives 1 and 0.0004 gives 0. Minutes may exceed 59, as in 1234567:00.000, and frames and
// ticks (f, t) are refused.
TEST(TtmlTime, OffsetAndClockValues) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1.5", 1500},        {"1500ms", 1500},     {"0:01.5", 1500},      {"00:00:01.500", 1500},
        {"0.025m", 1500},     {" 2s ", 2000},       {"0.5h", 1'800'000},   {"10f", std::nullopt},
        {"5t", std::nullopt}, {"1:2:3:4", std::nullopt}, {"", std::nullopt}, {"ms", std::nullopt},
        {"-1.5", 0},          {"+1:+2", 62000},     {"1:-2", 58000},       {"a:1", std::nullopt},
        {"inf", std::nullopt}, {"1e400", std::nullopt}, {"0.0004", 0},     {"0.0005", 1},
        {"100000000000000:00:00", std::nullopt}, {"1:02:03.4", 3'723'400}, {"0:59.9999", 60'000},
        {"1234567:00.000", 74'074'020'000}, {"0:01.", 1000}, {"01:02.3 ", 62'300},
    };
    for (const auto& [value, ms] : cases) EXPECT_EQ(lyrics::ttml::parse_time(value), ms) << value;
}

TEST(TtmlReader, RefusesWhatIsNotATtmlDocument) {
    EXPECT_EQ(error_of("<?xml version=\"1.0\"?><timedtext><p>x</p></timedtext>"),
              "not a TTML document (root element is <timedtext>)");
    // A document that declares and uses its own entity is refused as a whole, with the error for
    // bad XML.
    EXPECT_EQ(error_of("<!DOCTYPE tt [<!ENTITY a \"b\">]><tt><body><p>&a;</p></body></tt>"),
              "not well-formed XML: past what is read");
    // Only the prefix is compared, which leaves the detail after it free to change.
    EXPECT_TRUE(error_of("<tt><body><p>x</body></tt>").starts_with("not well-formed XML: ")) << error_of("<tt><body>");
    EXPECT_TRUE(error_of("").starts_with("not well-formed XML: "));
}

TEST(TtmlReader, WordsFromSpansAndBareText) {
    // Hel directly followed by lo: one word in two syllables; a space before world.
    const auto doc = read(tt(R"(<div><p begin="1.0" end="3.0" itunes:key="L1">)"
                             R"(<span begin="1.0" end="1.4">Hel</span><span begin="1.4">lo</span> )"
                             R"(<span begin="2">world</span></p>)"
                             R"(<p begin="4">plain <br/>text<span> spaced out </span>end</p>)"
                             R"(<p begin="6"><span begin="6"><span begin="6">nest</span><span>ed</span></span></p>)"
                             R"(<p begin="8">   </p></div>)"));
    // The text of a span stays one word even with a space inside, as in "spaced out". In the third
    // line ed has no begin of its own and stays untimed although the span around it is timed. The
    // paragraph of white space leaves no line.
    EXPECT_EQ(doc.lines, (std::vector<Line>{
                             lyric_line(1000, {timed_word("Hel", 1000, 1400, true), timed_word("lo", 1400),
                                               timed_word("world", 2000)},
                                        3000),
                             lyric_line(4000, {untimed_word("plain"), untimed_word("text"), untimed_word("spaced out"),
                                               untimed_word("end")}),
                             lyric_line(6000, {timed_word("nest", 6000, std::nullopt, true), untimed_word("ed")}),
                         }));
}

// A paragraph that holds nothing but background vocals is folded into the line before it, which is
// why the three paragraphs of the first document give two lines.
TEST(TtmlReader, BackgroundAgentsPartsAndHeadData) {
    const std::string head = R"(<ttm:title> The   Title </ttm:title>)"
                             R"(<ttm:agent type="person" xml:id="v1"><ttm:name type="full">Lead</ttm:name></ttm:agent>)"
                             R"(<ttm:agent type="Group" xml:id="v2"/><ttm:agent type="group"/>)"
                             R"(<ttm:agent xml:id="v3"><ttm:name> </ttm:name></ttm:agent>)"
                             R"(<iTunesMetadata xmlns="http://music.apple.com/lyric-ttml-internal">)"
                             R"(<translations><translation xml:lang="fr"><text for="L1">Un</text>)"
                             R"(<text for="L1">Uno</text><text for="L9">orphan</text></translation></translations>)"
                             R"(<transliterations><transliteration><text for="L1">first</text>)"
                             R"(<text for="L1">second</text></transliteration></transliterations>)"
                             R"(<songwriters><songwriter>A</songwriter><songwriter> </songwriter></songwriters>)"
                             R"(</iTunesMetadata>)";
    const auto doc = read(tt(R"(<div itunes:songPart="Verse" ttm:agent="v1">)"
                             R"(<p begin="1" end="2" itunes:key="L1">one<span ttm:role="x-bg">)"
                             R"(<span begin="1.5" end="2.5">(bg)</span></span>)"
                             R"(<span ttm:role="x-translation" xml:lang="de">Eins</span></p>)"
                             R"(<p><span ttm:role="x-bg"><span begin="2.5" end="3.5">(more)</span></span></p>)"
                             R"(<p begin="4" itunes:key="L2" ttm:agent="v2" itunes:song-part="Chorus">two)"
                             R"(<span ttm:role="x-roman">tsu</span></p></div>)",
                             head));
    EXPECT_EQ(doc.metadata.title, "The Title");
    EXPECT_EQ(doc.metadata.songwriters, std::vector<std::string>{"A"});
    // The type is matched with its case, so Group becomes Other, and a missing type means Person.
    // The agent without an id is dropped, and a blank name counts as no name.
    EXPECT_EQ(doc.agents, (std::vector<lyrics::Agent>{{"v1", AgentKind::Person, "Lead"},
                                                      {"v2", AgentKind::Other, std::nullopt},
                                                      {"v3", AgentKind::Person, std::nullopt}}));
    ASSERT_EQ(doc.lines.size(), 2u);
    const Line& first = doc.lines[0];
    EXPECT_EQ(first.end_ms, 3500u);  // the background-only p after it runs longer
    EXPECT_EQ(first.background, (std::vector<Word>{timed_word("(bg)", 1500, 2500), timed_word("(more)", 2500, 3500)}));
    EXPECT_EQ(first.agent, "v1");
    EXPECT_EQ(first.part, "Verse");
    // Head translations come first, both texts for L1 included, then the one inside the paragraph.
    // The text for L9 matches no line and is left out.
    EXPECT_EQ(first.translations, (std::vector<Translation>{{"fr", "Un"}, {"fr", "Uno"}, {"de", "Eins"}}));
    // A line has room for one romanization, and the first text in the head wins.
    EXPECT_EQ(first.romanization, "first");
    const Line& second = doc.lines[1];
    // The paragraph's own agent and part win over the v1 and Verse of the div around it.
    EXPECT_EQ(second.agent, "v2");
    EXPECT_EQ(second.part, "Chorus");
    EXPECT_EQ(second.romanization, "tsu");
    EXPECT_EQ(second.words, std::vector<Word>{untimed_word("two")});

    // Only the first title element counts, even when its text is empty.
    const auto untitled = read(tt("<p>a</p>", "<ttm:title> </ttm:title><ttm:title>Second</ttm:title>"));
    EXPECT_EQ(untitled.metadata.title, std::nullopt);

    // A background-only p as the first line is a line of its own.
    const auto alone = read(tt(R"(<p begin="1"><span ttm:role="x-bg">ooh</span></p><p begin="2">b</p>)"));
    ASSERT_EQ(alone.lines.size(), 2u);
    EXPECT_TRUE(alone.lines[0].words.empty());
    EXPECT_EQ(alone.lines[0].background, std::vector<Word>{untimed_word("ooh")});
}

TEST(TtmlReader, ParagraphsInsideParagraphsAndInheritedValues) {
    // A p met inside another p's span, inner element or translation is a line of
    // its own, after the one around it, and takes agent and part from its
    // ancestors; a p's own songPart wins over its song-part.
    const auto doc = read(tt(R"(<div ttm:agent="v1"><p begin="1">a<span>b<p begin="2">c</p></span></p>)"
                             R"(<p begin="3" itunes:songPart="Verse" itunes:song-part="x">d<em><p begin="4">e</p></em></p></div>)"
                             R"(<div><p begin="5"><span ttm:role="x-translation"><b>T</b><p begin="6">f</p></span>g</p>)"
                             R"(<p begin="7" itunes:song-part="Bridge">h</p></div>)"));
    struct Expected {
        std::uint64_t begin;
        std::vector<Word> words;
        std::optional<std::string> agent;
        std::optional<std::string> part;
    };
    // What the outer line keeps of a nested paragraph depends on the element between them. Inside
    // a plain span the nested text also stays in the outer word, giving "b c", while e inside em
    // is left out of the line of d. The nested paragraph is a line with its own begin in both
    // cases.
    const Expected expected[] = {
        {1000, {untimed_word("a", true), untimed_word("b c")}, "v1", std::nullopt},
        {2000, {untimed_word("c")}, "v1", std::nullopt},
        {3000, {untimed_word("d")}, "v1", "Verse"},
        {4000, {untimed_word("e")}, "v1", "Verse"},
        {5000, {untimed_word("g")}, std::nullopt, std::nullopt},
        {6000, {untimed_word("f")}, std::nullopt, std::nullopt},
        {7000, {untimed_word("h")}, std::nullopt, "Bridge"},
    };
    ASSERT_EQ(doc.lines.size(), std::size(expected));
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        EXPECT_EQ(line.begin_ms, expected[i].begin) << i;
        EXPECT_EQ(line.words, expected[i].words) << i;
        EXPECT_EQ(line.agent, expected[i].agent) << i;
        EXPECT_EQ(line.part, expected[i].part) << i;
    }
    // The translation gathers the text of the elements in its span, the nested paragraph included,
    // and puts a space between T and f that the markup lacks.
    EXPECT_EQ(doc.lines[4].translations, (std::vector<Translation>{{std::nullopt, "T f"}}));
}

TEST(TtmlReader, ReadsTheWritersOutputBack) {
    Line first = lyric_line(1000, {timed_word("Hel", 1000, std::nullopt, true), timed_word("lo", 1400),
                                   timed_word("world", 2000, 2600)});
    first.background = {timed_word("ooh", 1500, 2000)};
    first.agent = "v1";
    first.part = "Verse";
    first.translations = {{"fr", "Bonjour le monde"}, {std::nullopt, "Hallo Welt"}};
    first.romanization = "hello world";
    Line second = test::text_line(3000, "A <plain> & line", 5000);
    second.agent = "v7";
    Document doc = document_of({first, second});
    doc.metadata.title = "T & \"t\"";
    doc.metadata.language = "en";
    doc.metadata.songwriters = {"S One", "S Two"};
    doc.agents = {{"v1", AgentKind::Group, "The Band"}};

    const auto text = lyrics::ttml::write(doc, {});
    ASSERT_TRUE(text);
    const Document back = read(*text);
    // Expected is the input plus what the writer works out: lo ends where world begins, Hel ends
    // where lo begins, and the line ends with its last word at 2600.
    Document expected = doc;
    expected.agents.push_back({"v7", AgentKind::Person, std::nullopt});  // added by the writer
    expected.lines[0].end_ms = 2600;                                      // resolved times come back
    expected.lines[0].words[1].end_ms = 2000;
    expected.lines[0].words[0].end_ms = 1400;
    // Translations come back grouped by language, in order of first appearance.
    EXPECT_EQ(back, expected);
}

}  // namespace
}  // namespace larkspin
