// The comparison form of names, the credit-extension rule, the pick of a
// provider hit by name, credit variants, shared-artist and duration choice, and
// the biography tidying.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/biography.hpp"
#include "core/text/credit_match.hpp"
#include "core/text/name_match.hpp"

namespace larkspin {
namespace {

using name_match::is_credit_extension;
using name_match::normalize_name;

// Names are lower-cased, accents are folded, an ampersand becomes the word "and", and each run of
// blanks and punctuation becomes one blank that is trimmed at the ends. A name made of punctuation
// alone therefore becomes empty.
TEST(NormalizeName, ComparisonForms) {
    const struct {
        const char* name;
        const char* form;
    } cases[] = {
        {"Beyoncé & Jay-Z", "beyonce and jay z"},
        {"Sigur Rós", "sigur ros"},
        {"MØ", "mo"},
        {"Motörhead!!!", "motorhead"},
        {"Łódź", "łodz"},  // ł is not folded
        {"AC/DC", "ac dc"},
        {" -- !? ... ", ""},
        {"Guns N' Roses", "guns n roses"},
        {"  Beyoncé & the Bänd!!  (Live)", "beyonce and the band live"},
        {"Straße Æon Ðor Őr Řeka", "straße æon ðor őr řeka"},  // letters outside the table stay
        {"İstanbul", "istanbul"},                             // the dot above is dropped
        {"Ame\u0301lie", "amelie"},                          // a combining mark vanishes without a space
        {"ΣΟΦΟΣ", "σοφος"},                                  // full mapping: final sigma
        {"Mötley\tCrüe\u00a0\u00a0Ⅳ ²", "motley crue ⅳ ²"},   // Nl and No count as numbers
        {"Björk&Sjón", "bjork and sjon"},
        {"x\u20dd\ufe20y", "xy"},
        {"こんにちは 世界", "こんにちは 世界"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_name(c.name), c.form) << c.name;
}

// One name extends the other when it continues with a blank, a connector word, another blank and
// more text. The order of the arguments does not matter.
TEST(CreditExtension, OnlyTheFiveConnectorWords) {
    for (const char* longer : {"a feat b", "a ft b", "a and b", "a with b", "a featuring b"}) {
        EXPECT_TRUE(is_credit_extension(longer, "a")) << longer;
        EXPECT_TRUE(is_credit_extension("a", longer)) << longer;
    }
    // The connector must be a whole word, so "a band" and "a andy" fail, and it must follow the
    // full shorter name, so "ab and c" does not extend "a".
    for (const char* other : {"a band", "a x b", "a b", "ab", "a", "", "a andy", "ab and c"})
        EXPECT_FALSE(is_credit_extension(other, "a")) << other;
    // An empty name is not extended by anything, although the other text starts with a connector
    // here.
    EXPECT_FALSE(is_credit_extension("", " and b"));
}

// Stands in for a provider's search result, whose name may be missing.
struct Hit {
    std::optional<std::string> name;
};

// Turns the picked pointer into an index while the vector is still alive. Some callers pass a
// temporary vector, so the pointer itself must not leave this function.
std::optional<std::size_t> pick(const std::vector<Hit>& hits, std::string_view wanted) {
    // The lambda takes the hit by reference because the returned view points into its string. With
    // a copy the view would dangle.
    const Hit* picked = name_match::pick_by_name(std::span<const Hit>(hits), wanted, [](const Hit& hit) {
        return hit.name ? std::optional<std::string_view>(*hit.name) : std::nullopt;
    });
    if (!picked) return std::nullopt;
    return static_cast<std::size_t>(picked - hits.data());
}

TEST(PickByName, ExactBeatsAnEarlierConnectorMatch) {
    const std::vector<Hit> hits{{"Alder Gray Tribute"}, {std::nullopt}, {"Alder Gray feat. Moss"}, {"Alder Gray"}};
    // The connector match at index 2 comes first, but the exact name at index 3 wins.
    EXPECT_EQ(pick(hits, "alder gray"), 3u);
    // Without the exact hit the connector match is taken. "Tribute" is no connector, so index 0 is
    // still passed over.
    EXPECT_EQ(pick({hits.begin(), hits.end() - 1}, "alder gray"), 2u);
    // An empty wanted name matches nothing, not even the hit without a name.
    EXPECT_EQ(pick(hits, ""), std::nullopt);
    EXPECT_EQ(pick({{"A with B"}, {"A and C"}}, "a"), 0u);  // the first extension stays
    EXPECT_EQ(pick({{"A"}}, normalize_name("A x B")), std::nullopt);
    EXPECT_EQ(pick({{"A"}}, normalize_name("A, B")), std::nullopt);
    // The extension also works the other way round: here the wanted credit is the longer one and
    // the hit is its first artist.
    EXPECT_EQ(pick({{"Alder Gray Tribute"}, {"Alder Gray"}}, normalize_name("Alder Gray feat. Moss")), 1u);
}

// The result holds the whole credit and its pieces, all in comparison form and sorted, so the
// expected lists are in alphabetical order and not in the order of the credit.
TEST(ArtistVariants, SortedPiecesOfTheCredit) {
    using V = std::vector<std::string>;
    EXPECT_EQ(matching::artist_variants("Artist A feat. Artist B"), (V{"artist a", "artist a feat artist b", "artist b"}));
    EXPECT_EQ(matching::artist_variants("A; B, C & D"), (V{"a", "a b c and d", "b", "c", "d"}));
    EXPECT_EQ(matching::artist_variants("A FEAT. B"), (V{"a", "a feat b", "b"}));
    // A lone x separates two artists, but the x inside "Max" and "Xtra" does not.
    EXPECT_EQ(matching::artist_variants("Max Xtra x Ty"), (V{"max xtra", "max xtra x ty", "ty"}));
    // Separators without a name between them leave no variants, not one empty variant.
    EXPECT_EQ(matching::artist_variants(" ; , "), V{});
}

TEST(SharedArtist, VariantsAgainstCandidateNames) {
    const std::vector<matching::CreditCandidate> table{
        {1, 0, {"queensryche"}}, {2, 0, {}}, {3, 0, {"queen"}}, {4, 0, {"razov udaru feat someone"}}};
    const std::vector<std::size_t> all{0, 1, 2, 3};
    const auto variants = matching::artist_variants("Queen with Razov Udaru");
    matching::CandidatesSharingArtist sharing(all, variants, table);
    // Index 0 is passed over because "queensryche" merely starts with "queen", and index 1 because
    // it has no names.
    EXPECT_EQ(sharing.next(), 2u);
    // Matches through the piece "razov udaru", which the candidate's name extends with "feat".
    EXPECT_EQ(sharing.next(), 3u);
    EXPECT_EQ(sharing.next(), std::nullopt);

    const std::vector<std::string> none;
    matching::CandidatesSharingArtist nothing(all, none, table);
    EXPECT_EQ(nothing.next(), std::nullopt);

    // A walk over some of the indices starts where they start and yields from them alone.
    const std::vector<std::size_t> from_queen{2, 3, 0};
    const auto queensryche = matching::artist_variants("Queensryche");
    auto walk = matching::candidates_sharing_artist(from_queen, queensryche, table);
    // The walk yields the table index 0, not its position 2 in the list of indices.
    EXPECT_EQ(walk.next(), 0u);
    EXPECT_EQ(walk.next(), std::nullopt);
}

TEST(ClosestByDuration, DistanceThenTrackId) {
    const std::vector<matching::CreditCandidate> table{{7, 199'000, {}}, {3, 201'000, {}}, {9, 0, {}}};
    const auto best = matching::closest_by_duration(std::vector<std::size_t>{0, 1, 2}, std::nullopt, table, 200'000);
    ASSERT_TRUE(best);
    // A stored duration of 0 counts as distance 0, so this track beats the two that are 1000 away.
    EXPECT_EQ(best->track_id, 9);
    EXPECT_EQ(best->distance, 0);
    EXPECT_EQ(best->index, 2u);
    const auto without = matching::closest_by_duration(std::vector<std::size_t>{0, 1}, std::nullopt, table, 200'000);
    ASSERT_TRUE(without);
    // Both tracks are 1000 away from 200000, one below and one above, so the lower track id
    // decides.
    EXPECT_EQ(without->track_id, 3);
    EXPECT_EQ(without->distance, 1'000);
    // A complete tie keeps the best the caller brought.
    const auto tie = matching::closest_by_duration(std::vector<std::size_t>{1}, matching::DurationPick{1'000, 3, 5},
                                                   table, 200'000);
    // Index 5 lies outside the table of three, so it can only have come from the caller's pick.
    EXPECT_EQ(tie->index, 5u);
    EXPECT_EQ(matching::closest_by_duration({}, std::nullopt, table, 1), std::nullopt);
}

TEST(Biography, NewlinesAndShortForm) {
    // Pairs of CR and LF become one LF and the ends are trimmed, but a lone CR inside the text
    // stays.
    EXPECT_EQ(text::normalize_newlines("  a\r\n\r\nb\rc \n"), "a\n\nb\rc");
    // The short form ends at the first blank line and folds the whitespace inside that paragraph.
    EXPECT_EQ(text::short_biography(text::normalize_newlines("First  para\r\n line.\r\n\r\nSecond.")),
              "First para line.");
    EXPECT_EQ(text::short_biography("one\r\rtwo"), "one two");  // lone CRs never split paragraphs

    std::string long_text;
    for (int word = 0; word < 70; ++word) long_text += "wörd ";  // 349 characters
    const std::string cut = text::short_biography(long_text + "\n\nrest");
    ASSERT_TRUE(cut.ends_with("\u2026"));
    // The ellipsis takes three bytes in UTF-8.
    const std::string kept = cut.substr(0, cut.size() - 3);
    EXPECT_FALSE(kept.ends_with(" "));
    std::size_t chars = 0;
    // Skips UTF-8 continuation bytes, so the two-byte letter in each word counts once.
    for (const char c : kept) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(chars, 279u);  // 56 words of 4 and 55 spaces; a 57th would pass 279
    EXPECT_EQ(text::short_biography(std::string(280, 'x')), std::string(280, 'x'));
    // One character over the limit with no blank to cut at: no word fits, and the ellipsis stands
    // alone.
    EXPECT_EQ(text::short_biography(std::string(281, 'x')), "\u2026");
}

}  // namespace
}  // namespace larkspin
