/*
 * Writes documents as TTML and compares the text with golden files, which xmllint also checks,
 * then parses that text and writes it again to see that nothing changes. Two builder functions
 * supply the filled documents, one timed by line and one by word. The last test calls the time and
 * escape helpers directly and follows how begin, end and dur are worked out for the body and its
 * divs.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/lyrics/ttml.hpp"
#include "support/dirs.hpp"
#include "support/lyric_builders.hpp"
#include "support/program.hpp"

namespace larkspin {
namespace {

using lyrics::AgentKind;
using lyrics::Document;
using lyrics::Line;
using test::document_of;
using test::lyric_line;
using test::text_line;
using test::timed_word;

std::filesystem::path golden_path(const std::string& name) {
    return test::source_dir() / "tests/fixtures/lyrics" / (name + ".ttml");
}

// A failed write records a test failure and gives an empty string; out.error() is evaluated only
// in that case.
std::string ttml_of(const Document& doc, bool line_timing_only = false) {
    auto out = lyrics::ttml::write(doc, {.line_timing_only = line_timing_only});
    EXPECT_TRUE(out) << "unsynced at line " << out.error().line;
    return out ? *out : std::string();
}

// Line timing, head metadata of every kind, parts in runs.
Document line_timed_document() {
    // The empty Line at index 1 has neither time nor words and must not make the write fail.
    Document doc = document_of({text_line(1000, "First & \"quoted\" line", 4000), Line{},
                                text_line(5000, "Second line", 9000), text_line(9000, "Chorus <one>"),
                                text_line(12000, "The bridge", 15000), text_line(3'723'004, "Late line")});
    doc.metadata.title = "A \"Song\" & more";
    doc.metadata.language = "en";
    doc.metadata.songwriters = {"Writer One", "Writer <Two>"};
    doc.agents = {{"v1", AgentKind::Person, "Lead Singer"}, {"v\"2", AgentKind::Group, std::nullopt}};
    doc.lines[0].part = "Verse";
    doc.lines[0].agent = "v1";
    doc.lines[2].part = "Verse";
    doc.lines[2].agent = "v\"2";
    doc.lines[3].part = "Chorus";
    doc.lines[3].agent = "v9";  // not listed: an agent of its own
    doc.lines[5].agent = "v9";
    doc.lines[0].translations = {{std::nullopt, "Erste Zeile"}, {"fr", "Première ligne"}};
    doc.lines[2].translations = {{"fr", "Deuxième ligne"}};
    doc.lines[3].romanization = "koorasu";
    return doc;
}

// Word timing, syllables, background vocals, a lenient line that stays plain.
Document word_timed_document() {
    Line syllables = lyric_line(1000, {timed_word("Hel", 1000, std::nullopt, true), timed_word("lo", 1400),
                                       timed_word("world", 2000, 2600)});
    syllables.background = {timed_word("ooh", 1500), timed_word("yeah", 2200, 3200)};
    Line partial = lyric_line(4000, {timed_word("only", 4000), test::untimed_word("partly"), timed_word("timed", 5000)},
                              6000);
    Line untimed_background = lyric_line(7000, {timed_word("last", 7000, 7500)});
    untimed_background.background = {test::untimed_word("(echo)")};
    return document_of({syllables, partial, untimed_background});
}

TEST(TtmlWriter, MatchesTheGoldenFilesWhichAreWellFormed) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ttml_of(Document{})},
        {"line_timed", ttml_of(line_timed_document())},
        {"word_timed", ttml_of(word_timed_document())},
        {"word_timed_lines_only", ttml_of(word_timed_document(), true)},
    };
    for (const auto& [name, text] : cases) {
        const auto path = golden_path(name);
        EXPECT_EQ(text, test::read_text(path)) << name;
        // The status is 0 only when xmllint runs and accepts the golden file, so the tool must be
        // installed.
        EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "' 2>&1").c_str()), 0) << name;
        // Read back and written again, the document gives the same text.
        const auto back = lyrics::ttml::parse(text);
        ASSERT_TRUE(back) << name << ": " << lyrics::to_string(back.error());
        // The texts are compared rather than the documents, because parsed times include ends the
        // first document left open. The option has to match the one used for this case, which is
        // read off its name.
        EXPECT_EQ(ttml_of(*back, std::string_view(name).ends_with("lines_only")), text) << name;
    }
}

TEST(TtmlWriter, TimesEscapesAndDivs) {
    // Hours appear only from 3'600'000 ms on: 3'599'999 is 59:59.999, while 3'723'004 is 1 h, 2
    // min, 3 s and 4 ms. The leading field is not padded and may grow past two digits.
    const std::pair<std::uint64_t, const char*> times[] = {
        {61, "0:00.061"}, {3'723'004, "1:02:03.004"}, {3'599'999, "59:59.999"}, {0, "0:00.000"},
        {36'000'000'000, "10000:00:00.000"},
    };
    for (const auto& [ms, text] : times) EXPECT_EQ(lyrics::ttml::time_text(ms), text) << ms;

    std::string out;
    lyrics::ttml::escape("a&<>\"'\t\n\r\x01z", lyrics::ttml::EscapeMode::Attribute, out);
    // Raw tabs and line feeds in an attribute would be read back as spaces, so that mode writes
    // them as references; in text they can stay. Control characters such as \x01 are dropped, as
    // XML 1.0 cannot hold them.
    EXPECT_EQ(out, "a&amp;&lt;&gt;&quot;'&#9;&#10;\rz");
    out.clear();
    lyrics::ttml::escape("a&<>\"'\t\n\r\x1Fz", lyrics::ttml::EscapeMode::Text, out);
    EXPECT_EQ(out, "a&amp;&lt;&gt;\"'\t\n\rz");

    // A run without a part between two parted runs has a div of its own; a div
    // ends only when all its lines do; the body's dur is the last line's end.
    Document doc = document_of({text_line(0, "a", 9000), text_line(1000, "b", 2000), text_line(3000, "c"),
                                text_line(4000, "d", 5000)});
    doc.lines[0].part = "Verse";
    doc.lines[1].part = "Verse";
    doc.lines[3].part = "Chorus";
    const std::string text = ttml_of(doc);
    // The dur is 5 s from line d, although line a runs on to 9 s.
    EXPECT_NE(text.find("<body dur=\"0:05.000\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<div begin=\"0:00.000\" end=\"0:09.000\" itunes:songPart=\"Verse\">"), std::string::npos);
    // Line c has no end, so it ends where d begins, at 4 s.
    EXPECT_NE(text.find("<div begin=\"0:03.000\" end=\"0:04.000\">"), std::string::npos) << text;
    doc.lines[2].part = "Chorus";
    doc.lines[2].end_ms = std::nullopt;
    doc.lines[3].begin_ms = std::nullopt;  // begins at its first word... which has no time either
    const auto failed = lyrics::ttml::write(doc, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (lyrics::write_outcome::Unsynced{3, std::nullopt}));
}

}  // namespace
}  // namespace larkspin
