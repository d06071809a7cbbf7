/*
 * Sends lyrics documents through the command table as JSON and checks the answers. Reading turns a
 * text into a format and a document, writing turns a document into text or names the line that
 * lacks the timing its format needs. The fixture registers just these commands on a bare harness,
 * with no profile or database behind them. Long messages are checked by a telling part, the other
 * answers as a whole.
 */
#include "app/commands/lyrics/lyrics_commands.hpp"

#include <gtest/gtest.h>

#include "../harness.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::Succeeds;

class LyricsDocumentCommands : public ::testing::Test {
protected:
    LyricsDocumentCommands() { commands::register_lyrics_document_commands(h.table); }
    test::CommandHarness h;
};

TEST_F(LyricsDocumentCommands, AreSynchronousEntriesOfTheTable) {
    for (const char* name : {"read_lyrics_document", "write_lyrics_document"}) {
        const auto* entry = h.table.find(name);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, dispatch::CommandKind::Sync) << name;
    }
}

TEST_F(LyricsDocumentCommands, ReadDetectsOrKeepsTheFormat) {
    // With no format given, the time tag marks the text as LRC, and [00:01.00] becomes a beginMs
    // of 1000.
    EXPECT_TRUE(Succeeds(h.call("read_lyrics_document", R"({"content":"[00:01.00]a"})"),
                         R"({"format":"lrc","document":{"metadata":{},"agents":[],"lines":[{"beginMs":1000,"words":[{"text":"a"}]}]}})"));
    // A null format means the same as none: it is detected.
    EXPECT_TRUE(Succeeds(h.call("read_lyrics_document", R"({"content":"[00:01.00]a","format":null})"),
                         R"({"format":"lrc","document":{"metadata":{},"agents":[],"lines":[{"beginMs":1000,"words":[{"text":"a"}]}]}})"));
    // A named format switches the detection off. As plain text the tag is just part of the words,
    // and the line has no beginMs.
    EXPECT_TRUE(Succeeds(h.call("read_lyrics_document", R"({"content":"[00:01.00]a","format":"plain"})"),
                         R"({"format":"plain","document":{"metadata":{},"agents":[],"lines":[{"words":[{"text":"[00:01.00]a"}]}]}})"));
    // The one-key object form names a format too; "x" is then no XML at all.
    const auto as_ttml = h.call("read_lyrics_document", R"({"content":"x","format":{"ttml":null}})");
    EXPECT_FALSE(as_ttml.ok);
    EXPECT_TRUE(as_ttml.json.starts_with(R"("lyrics document: not well-formed XML: )")) << as_ttml.json;
}

TEST_F(LyricsDocumentCommands, ReadFailuresCarryTheReadersText) {
    // No format is named here, so the XML text is first taken for TTML and then refused for its
    // root element.
    EXPECT_TRUE(Fails(h.call("read_lyrics_document", R"({"content":"<?xml version=\"1.0\"?><html/>"})"),
                      R"j("lyrics document: not a TTML document (root element is <html>)")j"));
    // A document that declares an entity of its own is refused as a whole, so &x; is never
    // replaced by "y".
    const auto doctype = h.call("read_lyrics_document",
                                R"({"content":"<!DOCTYPE tt [<!ENTITY x \"y\">]><tt>&x;</tt>","format":"ttml"})");
    EXPECT_TRUE(Fails(doctype, R"("lyrics document: not well-formed XML: past what is read")"));
    // Format names are matched by exact case, so "LRC" is unknown although "lrc" is not.
    const auto upper = h.call("read_lyrics_document", R"({"content":"a","format":"LRC"})");
    EXPECT_FALSE(upper.ok);
    EXPECT_NE(upper.json.find("unknown variant `LRC`"), std::string::npos) << upper.json;
    // A format is read from a string or a one-key object, and a number is neither.
    const auto number = h.call("read_lyrics_document", R"({"content":"a","format":1})");
    EXPECT_FALSE(number.ok);
    EXPECT_NE(number.json.find("string or map"), std::string::npos) << number.json;
}

TEST_F(LyricsDocumentCommands, WriteAnswersTheTextOrTheUnsyncedPlace) {
    // Both lines have a start but no end, and only the first has a translation. The writers below
    // treat these two gaps differently.
    const std::string doc = R"({"lines":[{"beginMs":1000,"words":[{"text":"Hello"}],"translations":[{"text":"Salut"}]},)"
                            R"({"beginMs":2000,"words":[{"text":"Bye"}]}]})";
    // LRC leaves the translation out unless it is asked for.
    EXPECT_TRUE(Succeeds(h.call("write_lyrics_document", R"({"document":)" + doc + R"(,"format":"lrc"})"),
                         R"({"kind":"written","content":"[00:01.00]Hello\n[00:02.00]Bye\n"})"));
    for (const char* options : {"null", "{}"})
        EXPECT_TRUE(Succeeds(h.call("write_lyrics_document",
                                    R"({"document":)" + doc + R"(,"format":"lrc","options":)" + options + "}"),
                             R"({"kind":"written","content":"[00:01.00]Hello\n[00:02.00]Bye\n"})"))
            << options;
    // The translation becomes a line of its own, with the same time tag as the line it belongs to.
    EXPECT_TRUE(Succeeds(
        h.call("write_lyrics_document", R"({"document":)" + doc + R"(,"format":"lrc","options":{"translations":true}})"),
        R"({"kind":"written","content":"[00:01.00]Hello\n[00:01.00]Salut\n[00:02.00]Bye\n"})"));
    EXPECT_TRUE(Succeeds(h.call("write_lyrics_document", R"({"document":{},"format":"lrc"})"),
                         R"({"kind":"written","content":""})"));
    // Missing timing is not an error: the call succeeds and answers the index of the line, counted
    // from 0. Here two words have no times, and neither has their line.
    EXPECT_TRUE(Succeeds(h.call("write_lyrics_document",
                                R"({"document":{"lines":[{"words":[{"text":"a"},{"text":"b"}]}]},"format":"enhanced_lrc"})"),
                         R"({"kind":"unsynced","line":0})"));
    // A single word can take its start from its line. "Hello" ends where the next line begins, at
    // 2000 ms; "Bye" has no line after it and is closed at 00:04.00, two seconds after its start.
    EXPECT_TRUE(Succeeds(h.call("write_lyrics_document", R"({"document":)" + doc + R"(,"format":"enhanced_lrc"})"),
                         R"({"kind":"written","content":"[00:01.00]<00:01.00>Hello <00:02.00>\n[00:02.00]<00:02.00>Bye <00:04.00>\n"})"));
    // TTML carries the translation without any option and ties it to its line by the key L1.
    const auto ttml = h.call("write_lyrics_document", R"({"document":)" + doc + R"(,"format":"ttml"})");
    ASSERT_TRUE(ttml.ok) << ttml.json;
    EXPECT_NE(ttml.json.find(R"(<text for=\"L1\">Salut</text>)"), std::string::npos) << ttml.json;
}

TEST_F(LyricsDocumentCommands, WriteRefusesArgumentsThatDoNotRead) {
    struct Case {
        std::string args;
        std::string part;
    };
    // A null is accepted for the options as a whole, as tested above, but not for the translations
    // switch or the list of lines. A key given twice is refused even though either value alone
    // would be read.
    const Case cases[] = {
        {R"({"document":{},"format":"LRC"})", "invalid args `format` for command `write_lyrics_document`"},
        {R"({"document":{}})", "missing required key format"},
        {R"({"document":[],"format":"lrc","options":{"translations":null}})", "a boolean"},
        {R"({"document":{},"format":"lrc","options":{"translations":true,"translations":false}})", "translations"},
        {R"({"document":{"lines":null},"format":"lrc"})", "invalid args `document`"},
        {R"({"document":"text","format":"lrc"})", "struct Document"},
    };
    for (const auto& c : cases) {
        const auto answer = h.call("write_lyrics_document", c.args);
        EXPECT_FALSE(answer.ok) << c.args << " answered " << answer.json;
        // Looks for a part of the message only, and prints the arguments so that the failing row
        // can be told from the others.
        EXPECT_NE(answer.json.find(c.part), std::string::npos) << c.args << " gave " << answer.json;
    }
}

}  // namespace
}  // namespace larkspin
