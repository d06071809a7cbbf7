/*
 * Checks the lyric data types at their JSON boundary and the small text helpers beside them.
 * Writing leaves out absent values, while reading fills in defaults, accepts objects or arrays by
 * position, and refuses wrong types with a message that names what was expected. Names kept as
 * plain stored text follow a looser path, where an unknown name falls back to a default instead of
 * failing. The save payload, write options and write outcome are held to the same JSON rules.
 */
#include "core/lyrics/document.hpp"

#include <gtest/gtest.h>

#include "core/lyrics/format.hpp"
#include "core/lyrics/lyrics_inputs.hpp"
#include "core/lyrics/write_outcome.hpp"
#include "core/wire/codec.hpp"
#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using lyrics::Document;
using lyrics::Line;
using lyrics::Word;
using test::untimed_word;

TEST(LyricDocumentJson, WritesOnlyWhatIsPresent) {
    // The three top-level members are written even when empty, unlike the optional members of a
    // line or a word.
    EXPECT_EQ(wire::to_json(Document{}), R"({"metadata":{},"agents":[],"lines":[]})");
    Line la;
    la.words = {untimed_word("la")};
    // A word that is not joined has no "joined" key, and its missing times leave no null behind.
    EXPECT_EQ(wire::to_json(la), R"({"words":[{"text":"la"}]})");

    Document doc;
    doc.metadata.title = "Song";
    doc.metadata.songwriters = {"A", "B"};
    doc.agents = {{"v1", lyrics::AgentKind::Person, std::nullopt}, {"v2", lyrics::AgentKind::Group, "Choir"}};
    Line full;
    full.begin_ms = 1000;
    full.end_ms = 2000;
    full.agent = "v1";
    full.part = "Verse";
    // The first word sets every member and the second leaves out its end and the join, so the
    // expected text shows both forms side by side.
    full.words = {Word{"Hel", 1000, 1400, true}, Word{"lo", 1400, std::nullopt, false}};
    full.background = {untimed_word("ooh")};
    full.translations = {{std::nullopt, "Salut"}, {"de", "Hallo"}};
    full.romanization = "hello";
    doc.lines = {full};
    const std::string json = wire::to_json(doc);
    EXPECT_EQ(json,
              R"({"metadata":{"title":"Song","songwriters":["A","B"]},)"
              R"("agents":[{"id":"v1","kind":"person"},{"id":"v2","kind":"group","name":"Choir"}],)"
              R"("lines":[{"beginMs":1000,"endMs":2000,"agent":"v1","part":"Verse",)"
              R"("words":[{"text":"Hel","beginMs":1000,"endMs":1400,"joined":true},{"text":"lo","beginMs":1400}],)"
              R"("background":[{"text":"ooh"}],"translations":[{"text":"Salut"},{"lang":"de","text":"Hallo"}],)"
              R"("romanization":"hello"}]})");
    // Reading the text back must give an equal document, so an omitted member and its default have
    // to mean the same.
    auto back = wire::from_json<Document>(json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, doc);
}

TEST(LyricDocumentJson, ReadsDefaultsAndArrayForms) {
    auto empty = wire::from_json<Document>("{}");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, Document{});

    // A missing kind means person; the output shows the default written out, not left out.
    auto agent = wire::from_json<lyrics::Agent>(R"({"id":"v1"})");
    ASSERT_TRUE(agent) << agent.error();
    EXPECT_EQ(wire::to_json(*agent), R"({"id":"v1","kind":"person"})");
    // A variant without data may also be given as an object with one key and a null value.
    auto grouped = wire::from_json<lyrics::Agent>(R"({"id":"v1","kind":{"group":null}})");
    ASSERT_TRUE(grouped) << grouped.error();
    EXPECT_EQ(grouped->kind, lyrics::AgentKind::Group);

    // Array elements fill the members in order, here the begin and the end; the members after them
    // keep their defaults.
    auto line = wire::from_json<Line>("[1000, 2000]");
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(line->begin_ms, 1000u);
    EXPECT_EQ(line->end_ms, 2000u);
    EXPECT_TRUE(line->words.empty());

    // Null counts as absent for optional members, and the unknown key "text" is skipped without an
    // error.
    auto nulls = wire::from_json<Line>(R"({"beginMs":null,"agent":null,"text":"ignored","words":[]})");
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_EQ(*nulls, Line{});
}

TEST(LyricDocumentJson, RefusesMisshapenValues) {
    struct Case {
        const char* json;
        const char* message_part;
    };
    // Null is accepted for optional members only: metadata, lists, "joined" and "kind" refuse it
    // although they may be left out. Times must be written as whole numbers, so even 1000.0 is
    // refused. An array has to reach the last member without a default: ["en"] lacks the
    // translation's text.
    const Case cases[] = {
        {R"({"metadata":null})", "expected struct Metadata"},
        {R"({"agents":null})", "expected a sequence"},
        {R"({"metadata":{"songwriters":null}})", "a sequence"},
        {R"({"lines":[{"words":null}]})", "a sequence"},
        {R"({"lines":[{"beginMs":-5}]})", "u64"},
        {R"({"lines":[{"beginMs":1500.5}]})", "u64"},
        {R"({"lines":[{"beginMs":1000.0}]})", "u64"},
        {R"({"lines":[{"words":[{"text":"a","joined":null}]}]})", "a boolean"},
        {R"({"agents":[{"id":"v1","kind":null}]})", "string or map"},
        {R"({"agents":[{"id":"v1","kind":"band"}]})", "`person`, `group`, `other`"},
        {R"({"agents":[{"id":"v1","kind":{"group":1}}]})", "unit"},
        {R"({"agents":[{"id":"v1","kind":{}}]})", "map with a single key"},
        {R"({"agents":[{"kind":"person"}]})", "missing field `id`"},
        {R"({"agents":[[]]})", "struct Agent with 3 elements"},
        {R"({"lines":[{"words":[[]]}]})", "struct Word with 4 elements"},
        {R"({"lines":[{"translations":[["en"]]}]})", "struct Translation with 2 elements"},
        {R"({"lines":[{"translations":[{"lang":"en"}]}]})", "missing field `text`"},
        {R"({"lines":["x"]})", "struct Line"},
    };
    for (const auto& c : cases) {
        auto read = wire::from_json<Document>(c.json);
        ASSERT_FALSE(read) << c.json;
        EXPECT_NE(read.error().find(c.message_part), std::string::npos) << c.json << " gave " << read.error();
    }
}

TEST(LyricDocument, LineTextAndUntimedWords) {
    Line line;
    line.words = {untimed_word("Hel", true), untimed_word("lo"), untimed_word("world")};
    // "Hel" is joined to "lo" without a space, and a space follows each unjoined word except the
    // last.
    EXPECT_EQ(lyrics::line_text(line), "Hello world");
    line.words.back().joined = true;  // a joined last word adds nothing after it
    EXPECT_EQ(lyrics::line_text(line), "Hello world");
    EXPECT_EQ(lyrics::line_text(Line{}), "");

    EXPECT_EQ(lyrics::collect_lines("  a \t b\u00A0c\u3000 "), (std::vector<Word>{untimed_word("a"), untimed_word("b"), untimed_word("c")}));
    EXPECT_TRUE(lyrics::collect_lines(" \u2028 ").empty());
    EXPECT_EQ(lyrics::normalize_spaces(" A\nlong \t title "), "A long title");
}

TEST(LyricsNames, StrictJsonAndLenientStoredNames) {
    using lyrics::Format;
    // Format names in JSON are exact: "LRC" is an error here, while the stored-name lookup further
    // down turns it into Plain.
    EXPECT_EQ(wire::to_json(Format::EnhancedLrc), R"("enhanced_lrc")");
    auto read = wire::from_json<Format>(R"({"ttml":null})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, Format::Ttml);
    auto upper = wire::from_json<Format>(R"("LRC")");
    ASSERT_FALSE(upper);
    EXPECT_NE(upper.error().find("unknown variant `LRC`, expected one of `plain`, `lrc`, `enhanced_lrc`, `ttml`"),
              std::string::npos)
        << upper.error();

    // Nothing is trimmed or folded: "LRC", "lrc " and "enhanced-lrc" are unknown names and become
    // Plain, as the empty name does.
    const std::pair<const char*, Format> formats[] = {
        {"lrc", Format::Lrc},     {"enhanced_lrc", Format::EnhancedLrc}, {"ttml", Format::Ttml},
        {"plain", Format::Plain}, {"", Format::Plain},                   {"LRC", Format::Plain},
        {"lrc ", Format::Plain},  {"enhanced-lrc", Format::Plain},
    };
    for (const auto& [name, format] : formats) EXPECT_EQ(lyrics::format_from_name(name), format) << name;
    EXPECT_EQ(lyrics::format_name(Format::EnhancedLrc), "enhanced_lrc");

    using lyrics::LyricsSource;
    // Unknown sources fall back to Embedded, so a misspelt or differently cased name cannot be
    // told from a real "embedded".
    const std::pair<const char*, LyricsSource> sources[] = {
        {"lrc_file", LyricsSource::LrcFile}, {"api", LyricsSource::Api},      {"manual", LyricsSource::Manual},
        {"embedded", LyricsSource::Embedded}, {"API", LyricsSource::Embedded}, {"", LyricsSource::Embedded},
        {"lrc-file", LyricsSource::Embedded},
    };
    for (const auto& [name, source] : sources) EXPECT_EQ(lyrics::source_from_str(name), source) << name;
    EXPECT_EQ(lyrics::source_name(LyricsSource::LrcFile), "lrc_file");
}

TEST(LyricsInputs, SavePayloadAndWriteOptions) {
    using lyrics::LyricsDestination;
    using lyrics::SaveLyricsPayload;
    auto by_key = wire::from_json<SaveLyricsPayload>(R"({"content":"[00:01.00]a","format":"lrc"})");
    ASSERT_TRUE(by_key) << by_key.error();
    EXPECT_EQ(*by_key, (SaveLyricsPayload{"[00:01.00]a", lyrics::Format::Lrc, LyricsDestination::Tag}));
    // The array may stop after the format because the destination has a default; ["text"] in the
    // table below is too short because the format has none.
    auto by_position = wire::from_json<SaveLyricsPayload>(R"(["text","plain"])");
    ASSERT_TRUE(by_position) << by_position.error();
    EXPECT_EQ(by_position->destination, LyricsDestination::Tag);
    auto sidecar = wire::from_json<SaveLyricsPayload>(R"({"content":"","format":"ttml","destination":{"sidecar":null}})");
    ASSERT_TRUE(sidecar) << sidecar.error();
    EXPECT_EQ(sidecar->destination, LyricsDestination::Sidecar);

    struct Case {
        const char* json;
        const char* message_part;
    };
    // With both required members missing, the content is the one reported. An explicit null
    // destination is refused, since the default stands in for an absent key, not for a null.
    const Case bad[] = {
        {R"(["text"])", "invalid length 1, expected struct SaveLyricsPayload with 3 elements"},
        {R"({"content":"x"})", "missing field `format`"},
        {R"({})", "missing field `content`"},
        {R"({"content":"x","format":"LRC"})", "unknown variant `LRC`"},
        {R"({"content":"x","format":"lrc","destination":null})", "string or map"},
        {R"({"content":"x","format":"lrc","destination":{"sidecar":true}})", "unit"},
        {R"({"content":"x","format":{}})", "map with a single key"},
    };
    for (const auto& c : bad) {
        auto read = wire::from_json<SaveLyricsPayload>(c.json);
        ASSERT_FALSE(read) << c.json;
        EXPECT_NE(read.error().find(c.message_part), std::string::npos) << c.json << " gave " << read.error();
    }

    using lyrics::LyricsWriteOptions;
    // An empty object, an empty array and an object with only unknown keys all leave the
    // translations flag off.
    for (const char* json : {"{}", "[]", R"({"other":1})"}) {
        auto read = wire::from_json<LyricsWriteOptions>(json);
        ASSERT_TRUE(read) << json << ": " << read.error();
        EXPECT_FALSE(read->translations);
    }
    EXPECT_TRUE(wire::from_json<LyricsWriteOptions>("[true]")->translations);
    // The flag is a plain boolean, so null is a type error and not another way to leave it out.
    auto null_flag = wire::from_json<LyricsWriteOptions>(R"({"translations":null})");
    ASSERT_FALSE(null_flag);
    EXPECT_NE(null_flag.error().find("a boolean"), std::string::npos) << null_flag.error();
    // Too many elements are an error, whereas an unknown key in an object is skipped.
    auto long_array = wire::from_json<LyricsWriteOptions>("[true,false]");
    ASSERT_FALSE(long_array);
    EXPECT_NE(long_array.error().find("fewer elements in array"), std::string::npos) << long_array.error();
}

TEST(LyricsWriteOutcome, JsonNamesTheKindAndTheFaultyPlace) {
    using namespace lyrics::write_outcome;
    // The "kind" key tells a reader which alternative the outcome holds; that alternative's own
    // members follow in the same object.
    EXPECT_EQ(wire::to_json(lyrics::LyricsWriteOutcome{Written{"[00:01.00]a\n"}}),
              R"({"kind":"written","content":"[00:01.00]a\n"})");
    EXPECT_EQ(wire::to_json(lyrics::LyricsWriteOutcome{Unsynced{3, std::nullopt}}), R"({"kind":"unsynced","line":3})");
    EXPECT_EQ(wire::to_json(lyrics::LyricsWriteOutcome{Unsynced{0, 1}}), R"({"kind":"unsynced","line":0,"word":1})");
}

}  // namespace
}  // namespace larkspin
