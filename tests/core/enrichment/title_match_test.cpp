// Title clean-ups, the same-artist test and the text similarity.
#include <gtest/gtest.h>

#include "core/enrichment/title_match.hpp"
#include "core/text/name_match.hpp"

namespace larkspin::enrichment {
namespace {

TEST(TitleMatch, StripsReleaseSuffixes) {
    // A suffix is stripped repeatedly, so "Hits - EP - Single" loses both endings, and case does
    // not matter. A strip that would leave no title is not made: "(Untitled)" stays whole, and " -
    // single" is only trimmed to "- single".
    const std::pair<const char*, const char*> cases[] = {
        {"Blue (Remastered 2011)", "Blue"}, {"Blue - Single", "Blue"},        {"(Untitled)", "(Untitled)"},
        {"Hits - EP - Single", "Hits"},     {"Hits - ep", "Hits"},            {"Blue - Single (Deluxe)", "Blue"},
        {"Blue [Deluxe] - Single", "Blue"}, {"Single", "Single"},             {" - single", "- single"},
        {"  Album  ", "Album"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(matching::strip_release_suffix(in), out) << in;
}

TEST(TitleMatch, StripsFeaturing) {
    // Without brackets the marker needs its dot: "Song feat. X" is cut to "Song", while "Song feat
    // X" stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"Song (Feat. X)", "Song"},   {"Song feat. X", "Song"},        {"(feat. X)", "(feat. X)"},
        {"Song feat X", "Song feat X"}, {"Song [ft. Y] (with Z)", "Song"}, {" Song ", "Song"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(matching::strip_featuring(in), out) << in;
}

TEST(TitleMatch, NamesMatch) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // A name made up of punctuation, or an empty one, matches nothing, not even itself, so two
    // such artists are not merged.
    const Case cases[] = {
        {"Foo", "Foo feat. Bar", true}, {"Foo", "Foo ft. Bar", true},   {"Foo", "Foo & Bar", true},
        {"Foo", "Foo featuring Bar", true}, {"Foo", "Foo Fighters", false}, {"Foo & Bar", "Foo and Bar", true},
        {"Beyoncé", "BEYONCE", true},   {"!!!", "!!!", false},           {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(name_match::names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
    // The joining word must stand alone: "foo andrew" starts with "foo and" but is no credit.
    EXPECT_FALSE(name_match::is_credit_extension("foo andrew", "foo"));
}

TEST(TitleMatch, Similarities) {
    EXPECT_DOUBLE_EQ(album_match::text_similarity("Déjà Vu!", "deja vu"), 1.0);
    // Punctuation alone leaves nothing to compare, which gives the neutral 0.5 instead of 0.
    EXPECT_DOUBLE_EQ(album_match::text_similarity("...", "Anything"), 0.5);
    // One substitution in four characters: 1 - 1/4 = 0.75.
    EXPECT_DOUBLE_EQ(album_match::text_similarity("abcd", "abce"), 0.75);
    // Characters, not bytes: one substitution out of two characters.
    EXPECT_DOUBLE_EQ(album_match::text_similarity("日本", "日月"), 0.5);
    // title_similarity ignores the bracketed edition, while text_similarity counts it as a
    // difference.
    EXPECT_DOUBLE_EQ(matching::title_similarity("Album (Deluxe Edition)", "Album"), 1.0);
    EXPECT_LT(album_match::text_similarity("Album (Deluxe Edition)", "Album"), 1.0);
}

}  // namespace
}  // namespace larkspin::enrichment
