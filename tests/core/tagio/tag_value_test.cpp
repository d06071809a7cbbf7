/*
 * Checks the text rules for tag values with tables of input and expected output: normalising,
 * validating, splitting, and comparing old values with new ones. Later tests build on the earlier
 * rules, since change lists hold normalised text and artist ids follow names by their position in
 * a list. The last test covers the name functions in canonical directly.
 */
#include "core/tagio/tag_value.hpp"

#include <gtest/gtest.h>

#include "core/canonical/names.hpp"

using namespace std::string_literals;
namespace larkspin::tagio {
namespace {

using F = TagField;
const std::string kIdA = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
const std::string kIdB = "b10bbbfc-cf9e-42e0-be17-e2c3e1d2600d";
// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF. Uppercase ids let the tests show that the result is lowercased.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(TagValue, NormaliseAndCheck) {
    struct Case {
        F field;
        std::string in;
        std::string normalised;
        std::optional<std::string_view> code;
    };
    // Invalid text comes back as it was and check names the reason. A number of 0 becomes empty,
    // meaning no value, and twenty digits count as not a number rather than out of range. Artists
    // split at a semicolon followed by a space, so A;B stays whole, while genres also split at a
    // bare semicolon, a backslash and a NUL, and drop repeats that differ in case.
    std::vector<Case> cases = {
        {F::TrackNumber, "  007 ", "7", std::nullopt},
        {F::TrackNumber, "+12", "12", std::nullopt},
        {F::TrackNumber, "0", "", std::nullopt},
        {F::TrackNumber, "12a", "12a", tag_value::kNotANumber},
        {F::TrackNumber, "65536", "65536", tag_value::kOutOfRange},
        {F::TrackNumber, "99999999999999999999", "99999999999999999999", tag_value::kNotANumber},
        {F::TrackNumber, "-", "-", tag_value::kNotANumber},
        {F::Year, "2024", "2024", std::nullopt},
        {F::Year, "10000", "10000", tag_value::kOutOfRange},
        {F::Artist, "A; B; ; C", "A; B; C", std::nullopt},
        {F::Artist, "A;B", "A;B", std::nullopt},
        {F::Genre, "Rock;Pop\\rock\0 Jazz "s, "Rock; Pop; Jazz", std::nullopt},
        {F::MbArtistId, upper(kIdA) + ";" + upper(kIdB), kIdA + "; " + kIdB, std::nullopt},
        {F::MbReleaseId, "0383dadf2a4e4d10a46ae9e041da8eb3", "0383dadf2a4e4d10a46ae9e041da8eb3", tag_value::kNotAnIdentifier},
        {F::MbReleaseId, "", "", std::nullopt},
        {F::Title, "  Song  ", "Song", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tag_value::normalize(c.field, c.in), c.normalised) << c.in;
        EXPECT_EQ(tag_value::check(c.field, c.in), c.code) << c.in;
    }
    EXPECT_EQ(tag_field_key(F::AlbumArtist), "album_artist");
    EXPECT_EQ(tag_field_from_key("mb_album_artist_id"), F::MbAlbumArtistId);
    EXPECT_EQ(tag_field_from_key("rating"), std::nullopt);
}

TEST(TagValue, ArtistValuesAndIdentifiersInText) {
    // The explicit length keeps the NUL inside the string; without it the text would end at A. The
    // expected list shows that the key matches in either case and that items keep their order.
    std::vector<media::Tag> items = {{media::StandardTag::None, "ARTISTS", std::string("A\0B", 3)},
                                     {media::StandardTag::None, "TITLE", "x"},
                                     {media::StandardTag::None, "Artists", "C"}};
    EXPECT_EQ(artists_tag_values(items), (std::vector<std::string_view>{"A", "B", "C"}));
    EXPECT_EQ(nul_separated_values(std::string("A\0", 2)), (std::vector<std::string_view>{"A", ""}));
    EXPECT_EQ(nul_separated_values(""), (std::vector<std::string_view>{""}));
    EXPECT_TRUE(nul_separated_values(std::nullopt).empty()) << "no text has no pieces, not one empty one";
    // The pieces of a named string view that string, so they stay readable after the call.
    const std::string joined("D\0E", 3);
    const auto pieces = nul_separated_values(joined);
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"D", "E"}));
    ASSERT_EQ(pieces.size(), 2u);
    // Equal addresses prove that the piece points into joined and is not a copy, so joined must
    // outlive the pieces.
    EXPECT_EQ(pieces[0].data(), joined.data());

    EXPECT_EQ(mb_ids_from_text(upper(kIdA) + "; none"), (std::vector<std::string>{kIdA}));
    // The complete id in front does not help here: the text gives no ids at all.
    EXPECT_TRUE(mb_ids_from_text(kIdA + " 12345678-").empty());
    EXPECT_TRUE(mb_ids_from_text("0383dadf2a4e4d10a46ae9e041da8eb3").empty());
}

TEST(TagValue, CarryOverAndRecheck) {
    // Names and ids pair up by position: Alice has kIdA and Bob has kIdB.
    FieldMap current = {{F::Artist, "Alice; Bob"}, {F::MbArtistId, kIdA + "; " + kIdB}, {F::AlbumArtist, "The Band"},
                        {F::MbAlbumArtistId, kIdA}};
    // Both artist fields in the edit: unchanged.
    FieldMap both = {{F::Artist, "Bob"}, {F::MbArtistId, "x"}};
    EXPECT_EQ(tag_value::carry_over_mb_ids(current, both, "Bob"), both);
    // The ids follow the names.
    auto swapped = tag_value::carry_over_mb_ids(current, {{F::Artist, "Bob; Alice"}}, "");
    EXPECT_EQ(swapped.at(F::MbArtistId), kIdB + "; " + kIdA);
    // A name without an id clears them; no old ids gives no field.
    EXPECT_EQ(tag_value::carry_over_mb_ids(current, {{F::Artist, "Alice; Carol"}}, "").at(F::MbArtistId), "");
    // An absent field and an empty one differ: empty clears the stored ids, absent asks for no
    // change.
    EXPECT_FALSE(tag_value::carry_over_mb_ids({{F::Artist, "Alice"}}, {{F::Artist, "Bob"}}, "").contains(F::MbArtistId));
    // Album artist: a change of case and spacing keeps the ids; another name clears them.
    EXPECT_FALSE(tag_value::carry_over_mb_ids(current, {{F::AlbumArtist, "the  BAND"}}, "the  BAND").contains(F::MbAlbumArtistId));
    EXPECT_EQ(tag_value::carry_over_mb_ids(current, {{F::AlbumArtist, "Other"}}, "Other").at(F::MbAlbumArtistId), "");
    // The edited text equals the current name, yet the ids are cleared, because the third argument
    // names other artists.
    EXPECT_EQ(tag_value::carry_over_mb_ids(current, {{F::AlbumArtist, "The Band"}}, "X; Y").at(F::MbAlbumArtistId), "");

    // Values that normalise to the current ones: no changes.
    auto same = tag_value::recheck_changes(current, {{F::Artist, " Alice; Bob "}}, {}, "");
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->empty());
    // Neither field is in current, which matches the empty before-values, so both edits are
    // accepted. Each change holds the old text, the new text and the field, with 0099 already
    // reduced to 99.
    auto changes = tag_value::recheck_changes(current, {{F::Title, "New"}, {F::Year, "0099"}}, {{F::Title, ""}, {F::Year, ""}}, "");
    ASSERT_TRUE(changes);
    EXPECT_EQ(*changes, (std::vector<TagFieldChange>{{"", "New", F::Title}, {"", "99", F::Year}}));
    // The file changed since the before-values were recorded.
    EXPECT_FALSE(tag_value::recheck_changes(current, {{F::Title, "New"}}, {{F::Title, "Old"}}, ""));
}

TEST(TagDiff, ChangedFieldComparesNormalisedForms) {
    const FieldMap current = {{F::Year, "+0099"}, {F::MbReleaseId, upper(kIdA)}};
    EXPECT_EQ(tag_diff::changed_field(current, F::Title, "  "), std::nullopt);  // absent and empty: no change
    EXPECT_EQ(tag_diff::changed_field(current, F::Year, "99"), std::nullopt);
    // 0 normalises to empty, so this change removes the year. The old value is reported as 99, not
    // as the stored +0099.
    EXPECT_EQ(tag_diff::changed_field(current, F::Year, "0"), (TagFieldChange{"99", "", F::Year}));
    EXPECT_EQ(tag_diff::changed_field(current, F::MbReleaseId, kIdA), std::nullopt);
    EXPECT_EQ(tag_diff::changed_field(current, F::Title, " New "), (TagFieldChange{"", "New", F::Title}));
}

TEST(Canonical, KeysAndNameSplitting) {
    EXPECT_EQ(canonical::canonicalize("  The \u00A0 Beatles "), "the beatles");
    // The capital sigma at the end of the word becomes the ordinary small sigma U+03C3, not the
    // final form U+03C2.
    EXPECT_EQ(canonical::canonicalize("\u039A\u039F\u03A3\u039C\u039F\u03A3"), "\u03BA\u03BF\u03C3\u03BC\u03BF\u03C3");
    EXPECT_EQ(canonical::canonicalize("\u0130zmir"), "i\u0307zmir");
    EXPECT_EQ(canonical::canonicalize(" \u3000 "), "");
    EXPECT_EQ(canonical::unique_names(std::string("Rock;Pop\\rock\0 Jazz ", 20)), (std::vector<std::string>{"Rock", "Pop", "Jazz"}));
    struct Align {
        std::string source;
        std::vector<std::string> ids;
        std::string target;
        std::optional<std::vector<std::string>> out;
    };
    // One unknown name, such as Carol, empties the whole list instead of leaving a partial one,
    // and a repeated name gives its id once. No value at all is returned when the names differ
    // only in case or when there are no ids to carry.
    std::vector<Align> aligns = {
        {"Alice; Bob", {"a", "b"}, "Bob; Alice", std::vector<std::string>{"b", "a"}},
        {"Alice; Bob", {"a", "b"}, "Bob", std::vector<std::string>{"b"}},
        {"Alice; Bob", {"a", "b"}, "Alice; Carol", std::vector<std::string>{}},
        {"Alice; Bob", {"a", "b"}, "alice; bob", std::nullopt},
        {"Alice; Bob", {"a", "b"}, "Alice; Alice", std::vector<std::string>{"a"}},
        {"Alice; Bob", {}, "Bob", std::nullopt},
    };
    for (const auto& a : aligns) EXPECT_EQ(canonical::carry_artist_ids(a.source, a.ids, a.target), a.out) << a.target;
}

}  // namespace
}  // namespace larkspin::tagio
