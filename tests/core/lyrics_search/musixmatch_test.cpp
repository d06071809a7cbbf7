// Musixmatch's pure steps: candidate choice at the acceptance line, the richsync
// start check and stamps, and translations attached under tagged lines.
#include "core/lyrics_search/musixmatch.hpp"

#include <gtest/gtest.h>

#include "core/lyrics_search/text_matching.hpp"

namespace larkspin::lyrics_search::musixmatch {
namespace {

// Feeds small JSON and LRC literals to the provider's steps, with no request sent. The tests
// follow the order of a lookup: score candidates and pick a track id, check and stamp the
// word-timed lines, then build a translation table and attach it to the line-timed text. This
// helper dereferences the parse result unchecked, so its argument must be valid JSON.
wire::Value parse(std::string_view json) { return *wire::Value::parse(json); }

TEST(MusixmatchCandidates, AcceptAtSixtyFiveAndSkipUnusableElements) {
    // "a b c x" against "a b c y z": p = 3/4, r = 3/5, F1 = 66.67; "a b x y" against
    // "a b c d e f": 2/4 and 2/6, F1 = 40.
    EXPECT_GE(similarity("a b c x", "a b c y z"), 65);
    // Only the first element is usable. The second lacks an artist and would otherwise win, since
    // "a b c" alone scores 75 against 66.67; the third's id is one above the signed 64-bit
    // maximum; the fourth has no track.
    const auto list = parse(R"([{"track": {"track_name": "a b c", "artist_name": "x", "track_id": 1}},
                                {"track": {"track_name": "a b c", "track_id": 2}},
                                {"track": {"track_name": "a b c", "artist_name": "x", "track_id": 9223372036854775808}},
                                {"other": 1}])");
    EXPECT_EQ(best_track_id(*list.if_array(), "a b c y z"), 1);
    // This is the 40 worked out above, under the line of 65, so no id is returned.
    const auto low = parse(R"([{"track": {"track_name": "a b", "artist_name": "x y", "track_id": 1}}])");
    EXPECT_EQ(best_track_id(*low.if_array(), "a b c d e f"), std::nullopt);
    // A name that is no text counts as empty.
    const auto odd = parse(R"({"track": {"track_name": 5, "artist_name": "Singer", "track_id": 3}})");
    ASSERT_TRUE(score_candidate(odd, "Singer"));
    EXPECT_EQ(score_candidate(odd, "Singer")->score, 100);
}

TEST(MusixmatchRichsync, StartsMustBeUsableAndMostlyDistinct) {
    struct Case {
        const char* lines;
        bool usable;
    };
    // At least four lines are needed, and one negative, textual or missing start refuses the whole
    // list. 0 and -0.0 count as the same start, which is why the third case has four distinct
    // ones.
    const Case cases[] = {
        {R"([{"ts": 1}, {"ts": 2}, {"ts": 3}])", false},                      // three lines
        {R"([{"ts": 1}, {"ts": 2}, {"ts": 3}, {"ts": 4}])", true},
        {R"([{"ts": 0}, {"ts": -0.0}, {"ts": 3}, {"ts": 4}, {"ts": 5}])", true},  // 4 of 5 distinct: 0.8 passes
        {R"([{"ts": 1}, {"ts": 1}, {"ts": 3}, {"ts": 4}])", false},           // 0.75
        {R"([{"ts": 1}, {"ts": 2}, {"ts": 3}, {"ts": -1}])", false},
        {R"([{"ts": 1}, {"ts": 2}, {"ts": 3}, {"ts": "4"}])", false},
        {R"([{"ts": 1}, {"ts": 2}, {"ts": 3}, {}])", false},
    };
    for (const Case& c : cases) EXPECT_EQ(richsync_starts(*parse(c.lines).if_array()), c.usable) << c.lines;
}

TEST(MusixmatchRichsync, LinesAreStampedInHundredths) {
    // A word's stamp is the line's start plus its offset: 12.345 + 0.5 = 12.845, written as 12.84.
    EXPECT_EQ(richsync_line(parse(R"({"ts": 12.345, "l": [{"c": "Hello", "o": 0}, {"c": " world", "o": 0.5}]})")),
              "[00:12.34]<00:12.34>Hello<00:12.84> world");
    // Minutes run past 59 with no hour field: 3725.5 s is 62 min 5.5 s. An offset below zero or a
    // missing one gives the line's own start, and a word without text still leaves its stamp.
    EXPECT_EQ(richsync_line(parse(R"({"ts": 3725.5, "l": [{"c": "x", "o": -1}, {"o": 1}, {"c": "y"}]})")),
              "[62:05.50]<62:05.50>x<62:06.50><62:05.50>y");
    EXPECT_EQ(richsync_line(parse(R"({"ts": 1, "l": "not words"})")), "[00:01.00]");
    // A negative time is written as zero.
    EXPECT_EQ(stamp(-3), "00:00.00");
}

TEST(MusixmatchTranslations, GoUnderEveryTaggedLineTheyMatch) {
    const TranslationTable table = {{"Hi", "Salut"}, {"Someone", "Quelqu'un"}};
    struct Case {
        const char* lrc;
        const char* translated;
    };
    // The text is trimmed before the lookup. The added line repeats all the stamps without the
    // blanks between them and copies the line's ending; a last line without an ending gets a line
    // feed in between.
    const Case cases[] = {
        {"[00:01.00][00:30.00]Hi\n", "[00:01.00][00:30.00]Hi\n[00:01.00][00:30.00](Salut)\n"},
        {"[00:01.00] [00:30.00]  Hi  \r\n", "[00:01.00] [00:30.00]  Hi  \r\n[00:01.00][00:30.00](Salut)\r\n"},
        {"[ar:Someone]\n", "[ar:Someone]\n"},  // no digit after the bracket
        {"Hi\n", "Hi\n"},                      // no tag
        {"[00:02.00]hi\n", "[00:02.00]hi\n"},  // case matters
        {"[00:01.00]Hi", "[00:01.00]Hi\n[00:01.00](Salut)"},
    };
    for (const Case& c : cases) EXPECT_EQ(attach_translations(c.lrc, table), c.translated) << c.lrc;

    const auto built = translation_table(parse(R"([
        {"translation": {"subtitle_matched_line": " Hi ", "description": "One"}},
        {"translation": {"subtitle_matched_line": "Hi", "description": " Two "}},
        {"translation": {"subtitle_matched_line": "Blank", "description": " "}},
        {"translation": {"subtitle_matched_line": 3, "description": "x"}}])"));
    // Both sides are trimmed and the later entry for "Hi" replaces the earlier. A blank
    // description or a matched line that is no text adds nothing.
    EXPECT_EQ(built, (TranslationTable{{"Hi", "Two"}}));
    EXPECT_TRUE(translation_table(parse(R"({"not": "a list"})")).empty());
}

}  // namespace
}  // namespace larkspin::lyrics_search::musixmatch
