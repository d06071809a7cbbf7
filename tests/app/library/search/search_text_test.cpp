// The search text routines: term splitting, the full-text expression, LIKE
// patterns (also run against SQLite) and the codec condition.
#include "app/library/search/search_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/db/sqlite.hpp"
#include "core/repository/like_pattern.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::track_search {
namespace {

using Terms = std::vector<std::string>;

// A term counts as short below three characters, and one short term is enough to set the flag:
// "love me" sets it because of "me". Text that holds no term at all yields no value rather than an
// empty list.
TEST(SplitTerms, QuotesWhiteSpaceAndShortTerms) {
    struct Case {
        std::string text;
        std::optional<Terms> terms;
        bool short_term = false;
    };
    const std::vector<Case> cases{
        {"  \"daft\"   \"punk\" ", Terms{"daft", "punk"}, false},
        {"a bc", Terms{"a", "bc"}, true},
        {"love me", Terms{"love", "me"}, true},
        // Two CJK characters are six bytes but only two characters.
        {"\xE5\x91\xA8\xE6\x9D\xB0", Terms{"\xE5\x91\xA8\xE6\x9D\xB0"}, true},
        {"\xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6", Terms{"\xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6"}, false},
        // A quote inside a word is dropped, joining the rest.
        {"ni\"ght", Terms{"night"}, false},
        // No-break space and ideographic space separate terms like a blank.
        {"abc\xC2\xA0" "def\xE3\x80\x80ghi\tjkl", Terms{"abc", "def", "ghi", "jkl"}, false},
        {"", std::nullopt},
        {"   \t\n", std::nullopt},
        {"\"\" \" \"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = split_terms(c.text);
        ASSERT_EQ(got.has_value(), c.terms.has_value()) << c.text;
        // The assertion above made both sides agree, so past this line both hold a value and can
        // be dereferenced.
        if (!got) continue;
        EXPECT_EQ(got->terms, *c.terms) << c.text;
        EXPECT_EQ(got->has_short_term, c.short_term) << c.text;
    }
}

TEST(SearchExpressions, MatchExpressionAndPatterns) {
    // Each term becomes a quoted phrase, and phrases parted by a blank must all match in SQLite's
    // full-text search.
    EXPECT_EQ(fts_match_expression({"daft", "punk"}), "\"daft\" \"punk\"");
    EXPECT_EQ(like_patterns({"100%_\\", "a"}), (Terms{"%100\\%\\_\\\\%", "%a%"}));
    EXPECT_EQ(sql_like_pattern(""), "%%");
}

// The escaped pattern matches the text only as itself, never as wildcards.
TEST(SearchExpressions, PatternsMatchLiterally) {
    test::TempDir dir;
    auto conn = db::SqliteConnection::open(dir.path() / "like.db");
    ASSERT_TRUE(conn);
    const auto matches = [&](const std::string& value, const std::string& term) {
        // SQLite's LIKE has no escape character by default; without the ESCAPE clause the
        // backslashes in the pattern would be matched as text.
        auto stmt = (*conn)->prepare("SELECT ? LIKE ? ESCAPE '\\'");
        EXPECT_TRUE(stmt);
        EXPECT_TRUE(stmt->bind_all(value, sql_like_pattern(term)));
        EXPECT_TRUE(*stmt->step());
        return stmt->column_int64(0) == 1;
    };
    EXPECT_TRUE(matches("x 100%_\\ y", "100%_\\"));
    // Here "a" stands where the term has a percent sign, and in the next case "b" stands where it
    // has an underscore. Each would match if that sign still worked as a wildcard.
    EXPECT_FALSE(matches("100a_\\", "100%_\\"));
    EXPECT_FALSE(matches("100%b\\", "100%_\\"));
    EXPECT_TRUE(matches("A_B", "a_b"));
    EXPECT_FALSE(matches("AxB", "a_b"));
}

TEST(CodecClause, FragmentsAndBoundValues) {
    // Two kinds of row count as ALAC: those labelled so, and those labelled AAC that carry a bit
    // depth.
    const std::string alac =
        "(UPPER(COALESCE(t.codec, '')) = 'ALAC' OR (UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NOT NULL))";
    const std::string ogg = "UPPER(COALESCE(t.codec, '')) = 'VORBIS'";
    const std::string other = "(t.codec IS NOT NULL AND UPPER(t.codec) = ?)";
    struct Case {
        std::vector<std::string> names;
        CodecClause clause;
    };
    // No names give a bare 0, a condition no row meets, and an empty name gives 0 as its only
    // alternative. Names without a fixed fragment are bound in upper case, ASCII letters only, as
    // SQLite's own UPPER does by default: the "ä" stays small on both sides.
    const std::vector<Case> cases{
        {{}, {"0", {}}},
        {{"alac"}, {"(" + alac + ")", {}}},
        {{"flac", "Ogg"}, {"(" + other + " OR " + ogg + ")", {"FLAC"}}},
        {{""}, {"(0)", {}}},
        {{"m\xC3\xA4p", "wav"},
         {"(" + other +
              " OR (UPPER(COALESCE(t.codec, '')) = 'WAV' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND "
              "LOWER(t.file_path) LIKE '%.wav')))",
          {"M\xC3\xA4P"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(codec_clause(c.names), c.clause) << c.names.size();
}

}  // namespace
}  // namespace larkspin::library::track_search
