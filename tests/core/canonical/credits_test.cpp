/*
 * Checks how artist ids are read from tag text and kept beside the right names. One group of cases
 * turns raw text into lowercase ids, another chooses a credit together with its ids, and the last
 * moves ids when a credit is reordered or shortened. Ids follow names by position, so a wrong
 * count matters as much as a wrong id.
 */
#include "core/canonical/credits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::canonical {
namespace {

using Ids = std::vector<std::string>;

constexpr const char* kA = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
constexpr const char* kB = "9c9f1380-2516-4fc9-a3e6-f9f61941d090";
// The same id as kB in capitals; getting kB back shows that parsing lowercases.
constexpr const char* kBUpper = "9C9F1380-2516-4FC9-A3E6-F9F61941D090";

TEST(ParseMbids, ReadsEveryIdOrNoneWhenOneIsDamaged) {
    struct Case {
        std::string text;
        Ids ids;
    };
    // A run of hex digits and hyphens that resembles a broken id, such as abcdef0-1, empties the
    // whole result, because dropping it alone would leave the later ids one name off. The NUL is
    // built as its own string since a plain literal would end there.
    const std::vector<Case> cases = {
        {"", {}},
        {"no digits here", {}},
        {std::string(kA) + " / " + kBUpper, {kA, kB}},
        {std::string(kA) + std::string(1, '\0') + kA, {kA, kA}},
        {std::string(kA) + "; 0123456789abcdef0123456789abcdef", {}},  // 32 digits without hyphens
        {std::string(kA) + " abcdef-", {kA}},                          // 7 characters: ignored
        {std::string(kA) + " abcdef0-1", {}},                          // 9 characters with a hyphen, not an id
        {std::string(kA) + " 0123456789abcdef0123", {kA}},             // 20 digits without a hyphen: ignored
    };
    for (const auto& c : cases) EXPECT_EQ(parse_mbids(c.text), c.ids) << c.text;
    EXPECT_EQ(parse_mbids(Ids{kA, std::string("x ") + kBUpper}), (Ids{kA, kB}));
    // Damage in one element also discards the good id in another.
    EXPECT_EQ(parse_mbids(Ids{kA, "deadbeef-00"}), Ids{});
    EXPECT_TRUE(is_mbid(kBUpper));
    EXPECT_FALSE(is_mbid(std::string(kA).replace(8, 1, "x")));
}

TEST(SingleCreditMbid, OnlyForOneNameAndOneDistinctId) {
    EXPECT_EQ(single_credit_mbid("Alice; Bob", Ids{kA}), std::nullopt);
    EXPECT_EQ(single_credit_mbid("Alice", Ids{kA, kA}), kA);
    EXPECT_EQ(single_credit_mbid("Alice", Ids{kA, kB}), std::nullopt);
    EXPECT_EQ(single_credit_mbid("Alice", Ids{kA, kB, kA}), std::nullopt);
    // The blank piece after the semicolon is no name, so one name remains.
    EXPECT_EQ(single_credit_mbid(" Alice ; ", std::string_view(kBUpper)), kB);
    EXPECT_EQ(single_credit_mbid("Alice", std::string_view("")), std::nullopt);
}

TEST(BestArtistCredit, ArtistsFieldWinsOnlyWithMoreNames) {
    struct Case {
        const char* what;
        std::vector<std::string> artists;
        std::vector<std::string> artist;
        Ids ids;
        TagArtistCredit expected;
    };
    // Names are counted after splitting, so "A & B & C" is one name and loses to three, while "A &
    // B; C" is two and holds a tie. A, B, a with two ids cannot pair: the repeated name goes and
    // both ids stay.
    const std::vector<Case> cases = {
        {"tie: the artist field", {"A", "B"}, {"A; B"}, {}, {"A; B", {}}},
        {"tie with a different spelling", {"X", "Y"}, {"A & B; C"}, {}, {"A & B; C", {}}},
        {"more names in the list", {"A", "B", "C"}, {"A & B & C"}, {kA, kB, kA}, {"A; B; C", {kA, kB, kA}}},
        {"three names, two ids: ids unpaired", {"A", "B", "a"}, {"A"}, {kA, kB}, {"A; B", {kA, kB}}},
        {"paired repeats dropped together", {"A", "B", "A"}, {}, {kA, kB, kA}, {"A; B", {kA, kB}}},
        {"values cut at NUL by the caller", {}, {"Solo"}, {kA}, {"Solo", {kA}}},
        {"nothing", {}, {" "}, {kA}, {std::nullopt, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(best_artist_credit(c.artists, c.artist, c.ids), c.expected) << c.what;
}

TEST(AlignArtistMbids, MovesIdsWithTheirNames) {
    struct Case {
        std::string source;
        Ids ids;
        std::string target;
        std::optional<Ids> out;
    };
    // An empty list and nullopt are different answers. Carol has no known id, so the result is
    // empty rather than just "a", which would not line up with two names; a change of case alone
    // gives nullopt.
    const std::vector<Case> cases = {
        {"Alice; Bob", {"a", "b"}, "Bob; Alice", Ids{"b", "a"}},
        {"Alice; Bob", {"a", "b"}, "Bob", Ids{"b"}},
        {"Alice; Bob", {"a", "b"}, "Alice; Carol", Ids{}},
        {"Alice; Bob", {"a", "b"}, "alice; bob", std::nullopt},
        {"Alice; Bob", {"a", "b"}, "Alice; Alice", Ids{"a"}},
        {"Alice; Bob", {}, "Bob", std::nullopt},
        // Ids that do not match the source's count: placed only by unique names.
        {"Alice; Bob; alice", {"a", "b"}, "Bob; Alice", Ids{"b", "a"}},
        {"Alice; Bob; Carol", {"a", "b"}, "Dave; Eve", Ids{}},
        {"Alice; Bob; Carol", {"a", "b"}, "Dave", std::nullopt},
        // Two spellings of one name with their own ids keep them by exact spelling.
        {"Alice; ALICE", {"a", "c"}, "ALICE; Alice", Ids{"c", "a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(align_artist_mbids(c.source, c.ids, c.target), c.out) << c.source << " -> " << c.target;
}

}  // namespace
}  // namespace larkspin::canonical
