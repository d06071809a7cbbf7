// The playlist text readers: M3U, delimited text and JSON.
#include <gtest/gtest.h>

#include <string>

#include "core/playlist_import/readers.hpp"
#include "core/wire/value.hpp"

namespace larkspin::playlist_import {
namespace {

using Kind = PlaylistFileError::Kind;

TEST(M3uReader, ExtinfRecordsApplyToTheNextPathLineOnly) {
    // The second argument is the folder that relative paths are joined to. The last record has no
    // path line after it, so five names in the text still make four entries.
    const auto [name, entries] = read_m3u(
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#PLAYLIST: Road trip \r\n"
        "#EXTINF:-1,Artist - Title\r\n"
        "a/one.flac\r\n"
        "#EXTINF:123.4,Only a title\n"
        "#EXTINF:200,A - B - C\n"  // replaces the record before it
        "/abs/two.mp3\n"
        "\n"
        "   three.b.ogg   \n"
        "#EXTINF:0, - Title\n"
        "music\\four.flac\n"
        "#EXTINF:5,dropped at the end",
        "/lists");
    EXPECT_EQ(name, "Road trip");
    ASSERT_EQ(entries.size(), 4u);
    // ImportEntry is filled in the order duration, title, artist, album, ISRC, locator. A length
    // of -1 means unknown and gives no duration.
    EXPECT_EQ(entries[0], (ImportEntry{std::nullopt, "Title", "Artist", std::nullopt, std::nullopt, "/lists/a/one.flac"}));
    // The display text is split at the first " - ", so later ones stay in the title. 200 seconds
    // become 200000 ms, nothing of the replaced 123.4 record is left, and an absolute path ignores
    // the base folder.
    EXPECT_EQ(entries[1], (ImportEntry{200000, "B - C", "A", std::nullopt, std::nullopt, "/abs/two.mp3"}));
    // The record before was used up by two.mp3, so the title comes from the file name without its
    // last extension: "three.b.ogg" gives "three.b". Blanks around the path line are dropped.
    EXPECT_EQ(entries[2], (ImportEntry{std::nullopt, "three.b", std::nullopt, std::nullopt, std::nullopt,
                                       "/lists/three.b.ogg"}));
    // One blank half: the whole display text is the title.
    EXPECT_EQ(entries[3].title, "- Title");
    EXPECT_EQ(entries[3].artist, std::nullopt);
    // A backslash is not treated as a separator; it stays in the locator as written.
    EXPECT_EQ(entries[3].locator, "/lists/music\\four.flac");
}

TEST(M3uReader, DurationsNamesAndTheEntryLimit) {
    struct Case {
        const char* extinf;
        std::optional<std::int64_t> ms;
    };
    // Seconds are turned into whole milliseconds: 0.0005 is half a millisecond and rounds up to 1,
    // while 1e300 is held at INT64_MAX because it does not fit the integer. Zero, negative and
    // unreadable lengths all give none. The number may be followed by attributes after a blank, as
    // in "7 tvg-id=x".
    for (const Case& c : {Case{"123.4", 123400}, Case{"1e2", 100000}, Case{"+2", 2000}, Case{"0", std::nullopt},
                          Case{"-1", std::nullopt}, Case{"abc", std::nullopt}, Case{"", std::nullopt},
                          Case{"7 tvg-id=x", 7000}, Case{"0.0005", 1}, Case{"1e300", INT64_MAX}}) {
        SCOPED_TRACE(c.extinf);
        const auto parsed = parse_m3u(std::string("#EXTINF:") + c.extinf + ",T\nx.mp3\n");
        ASSERT_EQ(parsed.entries.size(), 1u);
        EXPECT_EQ(parsed.entries[0].duration_ms, c.ms);
    }
    // A later blank name line clears the earlier one, so "A" does not survive.
    EXPECT_EQ(parse_m3u("#PLAYLIST:A\n#PLAYLIST:\nx\n").name, std::nullopt);
    // A line starting with # is no path, and a record alone makes no entry.
    EXPECT_TRUE(parse_m3u("#EXTM3U\n#EXTINF:1,T\n# comment\n").entries.empty());

    std::string many;
    // Writes f0 to f10000, one line more than is kept, so the last entry kept is f9999.
    for (int i = 0; i < 10'001; ++i) many += "f" + std::to_string(i) + ".mp3\n";
    const auto limited = parse_m3u(many);
    ASSERT_EQ(limited.entries.size(), 10'000u);
    EXPECT_EQ(limited.entries.back().path, "f9999.mp3");
}

TEST(CsvReader, DelimiterIsSniffedFromTheFirstLine) {
    struct Case {
        const char* text;
        const char* title;
        const char* artist;
    };
    // The first line decides for the whole text, so the other delimiters in the rows stay part of
    // their cells. The second header holds two commas and two semicolons, and the comma wins. In
    // the last one the three semicolons are inside quotes and do not count against the two commas.
    for (const Case& c : {Case{"Title;Artist\nSong, Live;Band\n", "Song, Live", "Band"},
                          Case{"Title,Artist,a;b;c\nA;b,Band;c,z\n", "A;b", "Band;c"},
                          Case{"Title\tArtist\nA,b;c\tBand\n", "A,b;c", "Band"},
                          Case{"Title,\"A;B;C;D\",Artist\nS,x,B\n", "S", "B"}}) {
        SCOPED_TRACE(c.text);
        const auto read = parse_csv(c.text);
        ASSERT_TRUE(read) << to_string(read.error());
        ASSERT_EQ(read->entries.size(), 1u);
        EXPECT_EQ(read->entries[0].title, c.title);
        EXPECT_EQ(read->entries[0].artist, c.artist);
        EXPECT_EQ(read->name, std::nullopt);
    }
}

TEST(CsvReader, QuotedCellsHeaderAliasesAndDurations) {
    // Blank lines before the header are skipped. "Track Name" and "Title" name the same column and
    // the first one is used, so "ignored" goes nowhere. The row with only an artist has no title
    // and is dropped, which leaves four entries from five rows.
    const auto read = parse_csv(
        "\n  \n"
        "Track Name,  ARTIST   NAME(S) , Album Name,Duration (ms),Length,ISRC,Title\r\n"
        "\"Say \"\"Hi\"\", now\",\"A, B\",\"Multi\nline\",225,3:45,us-abc-12-34567,ignored\r\n"
        "  \"ab\"cd,X,,notanumber,225,bad,\n"
        ",Nobody,,,,,\n"
        "T3,,,225000,,,\n"
        "T4,,,,1:75,,\n");
    ASSERT_TRUE(read) << to_string(read.error());
    const auto& e = read->entries;
    ASSERT_EQ(e.size(), 4u);
    // The millisecond column comes before "Length": 225 is taken as it stands and 3:45 is not
    // used. Inside quotes a doubled quote stands for one, and commas and line breaks belong to the
    // cell. The ISRC loses its hyphens and is upper-cased.
    EXPECT_EQ(e[0], (ImportEntry{225, "Say \"Hi\", now", "A, B", "Multi\nline", "USABC1234567", std::nullopt}));
    // Blanks before the opening quote are dropped and text after the closing quote is appended, so
    // `"ab"cd` reads as abcd.
    EXPECT_EQ(e[1].title, "abcd");
    EXPECT_EQ(e[1].duration_ms, 225000);  // the ms cell does not read: the plain column counts
    EXPECT_EQ(e[1].album, std::nullopt);
    EXPECT_EQ(e[1].isrc, std::nullopt);
    EXPECT_EQ(e[2].duration_ms, 225000);
    // 1:75 is no valid time, since seconds stop at 59. The row is kept without a duration.
    EXPECT_EQ(e[3].duration_ms, std::nullopt);

    struct Header {
        const char* cell;
        std::optional<CsvColumn> kind;
    };
    // A cell is compared whole, so "titles" matches nothing. Case, runs of blanks and a byte order
    // mark at either end make no difference.
    for (const Header& h : {Header{"\xEF\xBB\xBFTitle", CsvColumn::Title}, Header{"song  name", CsvColumn::Title},
                            Header{"Release", CsvColumn::Album}, Header{"duration (s)", CsvColumn::Duration},
                            Header{"DURATION_MS", CsvColumn::DurationMs}, Header{"isrc", CsvColumn::Isrc},
                            Header{"titles", std::nullopt}, Header{"  Track Name \xEF\xBB\xBF", CsvColumn::Title},
                            Header{"\xEF\xBB\xBF Artist(s) ", CsvColumn::Artist},
                            Header{" Duration (MS)", CsvColumn::DurationMs},
                            // Full lower-casing: a dotted capital I becomes "i" and a combining dot.
                            Header{"\xC4\xB0SRC", std::nullopt}}) {
        SCOPED_TRACE(h.cell);
        EXPECT_EQ(csv_column_kind(h.cell), h.kind);
    }
}

TEST(CsvReader, Refusals) {
    const auto no_title = parse_csv("Artist,Album\nA,B\n");
    ASSERT_FALSE(no_title);
    EXPECT_EQ(no_title.error().kind, Kind::NoTitleColumn);
    // A header alone is not enough: the third text has a title column, but both rows have a blank
    // title, so it counts as empty just like a text with no lines.
    for (const char* text : {"", "\n \n", "Title,Artist\n,A\n  ,B\n"}) {
        SCOPED_TRACE(text);
        const auto read = parse_csv(text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Kind::Empty);
    }
}

TEST(JsonReader, ShapesNamesArtistsAndDurations) {
    // The list may sit under `items`, and its name comes from `name`, not from `title`. Seven
    // elements give four entries: the string, the object with only an album and the one with a
    // blank title are left out.
    const auto read = parse_json(R"({"title":"Ignored","name":" Mix ","items":[
        {"title":" One ","artists":[{"name":"A"},"B",{"title":"C"},3,""],"album":{"title":"Al"},"duration_ms":"x","duration":"3:45","isrc":"us abc 12 34567"},
        {"name":"Two","artist":{"name":"D"},"duration":225},
        {"track":"Three","duration_ms":225},
        {"title":"","name":"skipped: the first string is blank"},
        {"title":5,"name":"Four","album":{"name":5,"title":" Fifth "}},
        "not an object",
        {"album":"no title"}]})");
    ASSERT_TRUE(read) << to_string(read.error());
    EXPECT_EQ(read->name, "Mix");
    const auto& e = read->entries;
    ASSERT_EQ(e.size(), 4u);
    // Artists are joined with "; " from strings and from the name or title of objects; the number
    // 3 and the empty string are passed over. As "x" is no number, `duration` is used: 3:45 is 225
    // seconds, so 225000 ms.
    EXPECT_EQ(e[0], (ImportEntry{225000, "One", "A; B; C", "Al", "USABC1234567", std::nullopt}));
    EXPECT_EQ(e[1].artist, "D");
    EXPECT_EQ(e[1].duration_ms, 225000);
    // The same 225 means seconds under `duration` but milliseconds under `duration_ms`. This
    // entry's title comes from `track`.
    EXPECT_EQ(e[2].duration_ms, 225);
    // A title that is not a string gives way to `name`, whereas a blank string ends the search, as
    // in the element before this one.
    EXPECT_EQ(e[3].title, "Four");
    EXPECT_EQ(e[3].album, "Fifth");  // a name that is no text gives way to the title

    const auto bare = parse_json(R"([{"title":"T"}])");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, std::nullopt);
    const auto empty_name = parse_json(R"({"name":"","title":"T","tracks":[{"title":"T"}]})");
    // An empty name counts as none, and the object's own title does not step in.
    EXPECT_EQ(empty_name->name, std::nullopt);
}

TEST(JsonReader, AnEntryIsNamedByAStringOrAnObjectsNameElseTitle) {
    // Here an object's `name` is asked before its `title`, the reverse of the order used for an
    // entry's own title. The result is trimmed, and text that is blank after that gives none.
    const struct {
        const char* json;
        std::optional<std::string> name;
    } cases[] = {
        {R"("  Solo  ")", "Solo"},
        {R"({"name": 7, "title": "By title"})", "By title"},
        {R"({"name": " By name ", "title": "By title"})", "By name"},
        {R"({"name": "   "})", std::nullopt},
        {R"(["A"])", std::nullopt},
        {"12", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = wire::Value::parse(c.json);
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(json_text(*value), c.name) << c.json;
    }
}

TEST(JsonReader, Refusals) {
    struct Case {
        const char* text;
        Kind kind;
        std::string detail;
    };
    // A `tracks` value of the wrong type is answered like an absent one. "[1, {}]" has the right
    // shape but no element with a title, so it is Empty and not a Json error.
    for (const Case& c : {Case{R"({"tracks":{}})", Kind::Json, "no `tracks` array"},
                          Case{R"({"name":"x"})", Kind::Json, "no `tracks` array"},
                          Case{"42", Kind::Json, "neither an array nor an object"},
                          Case{R"("text")", Kind::Json, "neither an array nor an object"},
                          Case{"[1, {}]", Kind::Empty, ""}}) {
        SCOPED_TRACE(c.text);
        const auto read = parse_json(c.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().detail, c.detail);
    }
    const auto broken = parse_json("{");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, Kind::Json);
    // The detail comes from the JSON parser, so the test asks for some text and does not fix its
    // wording.
    EXPECT_FALSE(broken.error().detail.empty());
}

}  // namespace
}  // namespace larkspin::playlist_import
