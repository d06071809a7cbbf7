/*
 * Checks the rules that decide when two names count as the same and where one text holds several.
 * Canonical keys serve for comparison, while the splitters return names in their first spelling.
 * Stored credits split only at a semicolon followed by a space; raw tag values split at more
 * separators and drop repeats.
 */
#include "core/canonical/names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/canonical/pinyin.hpp"

namespace larkspin::canonical {
namespace {

using Names = std::vector<std::string>;

TEST(Canonicalize, OneKeyPerNameWhateverItsSpellingAndSpacing) {
    // Lowercasing ignores position, so a final Σ also becomes σ, and it can lengthen the text: İ
    // turns into i plus a combining dot. Unicode spaces collapse like ASCII ones.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  The   Beatles ", "the beatles"},
        {"Rock/Pop", "rock/pop"},
        {"Crème Brûlée", "crème brûlée"},
        {"NoVa", "nova"},
        {"NOVA", "nova"},
        {"Rock 'n' Roll", "rock 'n' roll"},
        {"\u039A\u039F\u03A3\u039C\u039F\u03A3", "\u03BA\u03BF\u03C3\u03BC\u03BF\u03C3"},  // every Σ becomes σ
        {"\u0130zmir", "i\u0307zmir"},
        {"Blue\u00A0Moon", "blue moon"},
        {"blue \t\n moon", "blue moon"},
        {"Blue\u3000Moon\u2029", "blue moon"},
        {"\u00D6", "\u00F6"},
        {"K\u00F6ln", "k\u00F6ln"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(canonicalize(text), key) << text;
    // Accents are part of the key, so these stay two names.
    EXPECT_NE(canonicalize("K\u00F6ln"), canonicalize("Koln"));
}

TEST(CreditSplitting, SplitsOnlyAtSemicolonSpace) {
    // Blank pieces vanish but repeats stay; unique_credit_names is what folds them, ignoring case.
    EXPECT_EQ(split_values("Rock; Pop; ; Rock"), (Names{"Rock", "Pop", "Rock"}));
    EXPECT_EQ(split_values("A;B"), (Names{"A;B"}));
    EXPECT_EQ(split_values("AC/DC; Simon & Garfunkel"), (Names{"AC/DC", "Simon & Garfunkel"}));
    EXPECT_EQ(split_values(" \u3000 "), Names{});
    EXPECT_EQ(unique_credit_names("Alice; Bob; ALICE"), (Names{"Alice", "Bob"}));
}

TEST(CreditSplitting, PartsPairIdsOnlyWhenEveryNameHasOne) {
    struct Case {
        std::string credit;
        std::vector<std::string> ids;
        Names names;
        std::vector<std::optional<std::string>> mbids;
    };
    // A repeat is dropped only if its id repeats too: A; A with x, x gives one part, with x, y
    // two. Without usable ids the name alone decides, so alice folds into Alice. Two ids for three
    // names pair with none, as nothing tells which name lacks one.
    const std::vector<Case> cases = {
        {"Alice; Bob; alice", {"a", "b", "c"}, {"Alice", "Bob", "alice"}, {"a", "b", "c"}},
        {"Alice; Bob; alice", {}, {"Alice", "Bob"}, {std::nullopt, std::nullopt}},
        {"A; B; C", {"x", "y"}, {"A", "B", "C"}, {std::nullopt, std::nullopt, std::nullopt}},
        {"A; A", {"x", "x"}, {"A"}, {"x"}},
        {"A; A", {"x", "y"}, {"A", "A"}, {"x", "y"}},
        {"", {"x"}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto parts = artist_credit_parts(c.credit, c.ids);
        Names names;
        std::vector<std::optional<std::string>> mbids;
        for (const auto& p : parts) {
            names.push_back(p.name);
            mbids.push_back(p.mbid);
        }
        EXPECT_EQ(names, c.names) << c.credit;
        EXPECT_EQ(mbids, c.mbids) << c.credit;
        EXPECT_EQ(artist_credit_names(c.credit, c.ids), c.names) << c.credit;
    }
}

TEST(SplitTagValues, CutsAtNulSemicolonAndBackslashAcrossEveryInputForm) {
    // The explicit length of 20 keeps the text after the NUL; without it the string would end at
    // "rock" and Jazz would be lost.
    const std::string mixed("Rock;Pop\\rock\0 Jazz ", 20);
    EXPECT_EQ(split_tag_values(mixed), (Names{"Rock", "Pop", "Jazz"}));
    EXPECT_EQ(split_tag_values("Rock/Pop"), (Names{"Rock/Pop"}));
    // Unlike split_values, no space is needed after the semicolon here.
    EXPECT_EQ(split_tag_values("A;B"), (Names{"A", "B"}));
    EXPECT_EQ(split_tag_values("Rock;"), (Names{"Rock"}));
    EXPECT_EQ(split_tag_values(std::optional<std::string_view>()), Names{});
    EXPECT_EQ(split_tag_values(std::optional<std::string_view>("Jazz; jazz")), (Names{"Jazz"}));
    // The first spelling wins across the texts of one call.
    EXPECT_EQ(split_tag_values(std::vector<std::string>{"Rock; Pop", "POP\\Jazz"}), (Names{"Rock", "Pop", "Jazz"}));
    EXPECT_EQ(split_tag_values(std::vector<std::string_view>{"  ", "; ;"}), Names{});
}

TEST(PinyinBlob, IsTheStoredPinyinKey) {
    EXPECT_EQ(pinyin_blob("中国人"), "zhongguoren zgr");
    EXPECT_EQ(pinyin_blob("Live 中国人"), "zhongguoren zgr");
    // Text without Han characters gives nullopt, not an empty key.
    EXPECT_EQ(pinyin_blob("Beatles"), std::nullopt);
    EXPECT_EQ(pinyin_blob("  "), std::nullopt);
    EXPECT_EQ(pinyin_blob("中国人"), pinyin_blob("中国人"));
}

}  // namespace
}  // namespace larkspin::canonical
