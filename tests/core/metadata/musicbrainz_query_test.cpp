// The MusicBrainz search expressions.
#include "core/metadata/musicbrainz_query.hpp"

#include <gtest/gtest.h>

namespace larkspin::metadata::musicbrainz {
namespace {

TEST(MusicbrainzQuery, ClausesEscapeWhatTheSearchSyntaxReads) {
    struct Case {
        bool exact;
        std::string_view value;
        std::string_view clause;
    };
    const Case cases[] = {
        // The phrase form doubles backslashes and escapes double quotes only.
        {true, R"q(AC/DC: "Live" \ (1992))q", R"q(release:"AC/DC: \"Live\" \\ (1992)")q"},
        // A trailing backslash is doubled, so it cannot escape the closing quote.
        {true, R"q(Ends in \)q", R"q(release:"Ends in \\")q"},
        // The word form keeps runs of spaces and escapes every syntax character.
        {false, "AC/DC:  Live (1992)", R"q(release:(AC\/DC\:  Live \(1992\)))q"},
        {false, R"q(!"&*+-?[]\^{}|~)q", R"q(release:(\!\"\&\*\+\-\?\[\]\\\^\{\}\|\~))q"},
        // Capital operators as separate words are defused; other forms stay.
        {false, "Love AND Theft OR NOT", "release:(Love and Theft or not)"},
        {false, "And ANDROID NOTE", "release:(And ANDROID NOTE)"},
        {false, " AND ", "release:( and )"},
    };
    for (const auto& c : cases) EXPECT_EQ(query_clause(c.exact, "release", c.value), c.clause) << c.value;
}

TEST(MusicbrainzQuery, QuotedValuesDoubleBackslashesBeforeEscapingQuotes) {
    const struct { const char* in; const char* out; } cases[] = {
        {"plain", "plain"},
        {R"(say "hi")", R"(say \"hi\")"},
        {R"(ends\)", R"(ends\\)"},
        {R"(\")", R"(\\\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_query_value(c.in), c.out) << c.in;
}

TEST(MusicbrainzQuery, ReleaseQueriesJoinTitleAndArtist) {
    EXPECT_EQ(release_query("  Blue Train ", "John Coltrane", true),
              R"q(release:"Blue Train" AND artist:"John Coltrane")q");
    EXPECT_EQ(release_query("Blue Train", "John Coltrane", false), "release:(Blue Train) AND artist:(John Coltrane)");
    // An artist of spaces only, or none, adds no clause; a blank title gives nothing.
    EXPECT_EQ(release_query("Blue Train", "   ", true), R"q(release:"Blue Train")q");
    EXPECT_EQ(release_query("Blue Train", std::nullopt, false), "release:(Blue Train)");
    EXPECT_EQ(release_query(" \t ", "John Coltrane", true), "");
    EXPECT_EQ(artist_query("  Guns N' \"Roses\" "), R"q(artist:"Guns N' \"Roses\"")q");
}

TEST(MusicbrainzQuery, SearchLimitsStayWithinWhatTheServiceAllows) {
    EXPECT_EQ(clamp_search_limit(0), 1u);
    EXPECT_EQ(clamp_search_limit(10), 10u);
    EXPECT_EQ(clamp_search_limit(25), 25u);
    EXPECT_EQ(clamp_search_limit(40), 25u);
}

}  // namespace
}  // namespace larkspin::metadata::musicbrainz
