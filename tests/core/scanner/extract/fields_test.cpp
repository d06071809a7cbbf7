// The field readers on hand-built tags (the value rules) and on real files (the
// items the tag reader delivers for them).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/scanner/extract/fields.hpp"
#include "core/scanner/extract/file_type.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/tagged_fixtures.hpp"

namespace larkspin::scanner::extract {
namespace {

Tag tag_with(TagKind kind, std::vector<TagItem> items) {
    Tag tag;
    tag.kind = kind;
    tag.items = std::move(items);
    return tag;
}

// All items share the key "K", so a reader can find them only by their field.
TagItem text_item(ItemField field, std::string text) { return TagItem{field, "K", ItemText{std::move(text)}}; }

TEST(Fields, CompilationValues) {
    // A flag is set by "true" in any case or by a whole non-zero number, sign allowed, after
    // trimming. "1.0" is not a whole number, and the twenty nines exceed 64 bits, which counts as
    // unset.
    const std::pair<const char*, bool> cases[] = {
        {" TRUE ", true}, {"true", true}, {"2", true}, {"1", true}, {"-1", true}, {"+3", true},
        {"0", false},     {"no", false},  {"yes", false}, {"-", false}, {"1.0", false}, {"", false},
        {"99999999999999999999", false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(is_compilation(tag_with(TagKind::VorbisComments, {text_item(ItemField::FlagCompilation, value)})),
                  expected)
            << value;
    }
    EXPECT_FALSE(is_compilation(tag_with(TagKind::Id3v2, {})));
    // The byte 1 is binary data, not the text "1", so it does not set the flag.
    EXPECT_FALSE(is_compilation(tag_with(TagKind::Mp4Ilst, {TagItem{ItemField::FlagCompilation, "cpil", ItemBinary{1}}})));
}

TEST(Fields, RatingFromTextValues) {
    // Values 1 to 5 are stars worth 51 each, so "4" gives 204. Larger ones are percentages: "6"
    // gives 15.3, rounded to 15, "50" gives 127.5, rounded to 128, and "150" is capped at 255. In
    // a text of three parts split by "|", the middle one is the rating, provided the last is a
    // valid count: "x|3|7" is 3 stars, 153.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"x|3|7", 153}, {"4", 204},  {"60", 153},  {"150", 255},        {"70000", std::nullopt},
        {"0", std::nullopt}, {"x|0|7", std::nullopt}, {"1", 51}, {"5", 255}, {"50", 128},
        {"100", 255}, {"6", 15}, {" +2 ", 102}, {"a|2|", std::nullopt}, {"a|2|b", std::nullopt},
        {"a|b|c|d", std::nullopt}, {"three", std::nullopt}, {"a| 5 |9", 255},
        // The count is trimmed, may carry a "+", and must fit 64 bits; a count
        // that does not leaves the whole text, which is no number.
        {"a|5|+9", 255}, {"a|5| 9 ", 255}, {"a|3|18446744073709551615", 153},
        {"a|3|18446744073709551616", std::nullopt}, {"a|3|-1", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        auto rating = tag_rating(tag_with(TagKind::VorbisComments, {text_item(ItemField::Popularimeter, value)}));
        EXPECT_EQ(rating ? std::optional<int>(*rating) : std::nullopt, expected) << value;
    }
}

TEST(Fields, BinaryPopmDecidesInId3v2) {
    // Each tag also gets a text item "5", which alone would give 255. A nullopt below therefore
    // proves that the binary item settled the matter.
    auto binary = [](ItemBinary bytes) {
        return tag_with(TagKind::Id3v2, {TagItem{ItemField::Popularimeter, "POPM", std::move(bytes)},
                                         text_item(ItemField::Popularimeter, "5")});
    };
    // The rating is the byte after the first zero. The second body has an empty email and no play
    // counter, and is still valid.
    EXPECT_EQ(tag_rating(binary({'a', 0, 196, 0, 0, 0, 1})), 196);
    EXPECT_EQ(tag_rating(binary({0, 196})), 196);
    // No zero byte, nothing after it, or a rating of 0: none, and the text is not tried.
    EXPECT_EQ(tag_rating(binary({'a', 'b'})), std::nullopt);
    EXPECT_EQ(tag_rating(binary({'a', 0})), std::nullopt);
    // The first zero ends an empty email and the second is the rating; the 9 belongs to the
    // counter and must not be taken for a rating.
    EXPECT_EQ(tag_rating(binary({0, 0, 0, 0, 0, 9})), std::nullopt);
    // Outside ID3v2 a binary item counts as absent.
    EXPECT_EQ(tag_rating(tag_with(TagKind::Ape, {TagItem{ItemField::Popularimeter, "x", ItemBinary{0, 9}}})),
              std::nullopt);
}

TEST(Fields, TrimmedTextsAndTheirAbsence) {
    // Blanks at both ends go, the ideographic space included, while the one inside "The Band"
    // stays. A field of blanks reads the same as a missing one.
    const Tag tag = tag_with(TagKind::Id3v2, {text_item(ItemField::AlbumArtist, "\u3000 The Band \t"),
                                              text_item(ItemField::InitialKey, "   ")});
    EXPECT_EQ(album_artist_text(tag), "The Band");
    EXPECT_EQ(initial_key(tag), std::nullopt);
    EXPECT_EQ(album_artist_text(tag_with(TagKind::Id3v2, {})), std::nullopt);
}

TEST(Fields, ReadFromRealFiles) {
    // The expected values below mirror what the fixture files hold, so a change to a fixture has
    // to be matched here.
    const auto dir = fixtures::tagged_fixtures();
    auto mp3 = read_tagged_file(dir / "song.mp3");
    ASSERT_TRUE(mp3) << mp3.error();
    const Tag& id3 = *mp3->primary_or_first_tag();
    EXPECT_EQ(album_artist_text(id3), "The Band");
    EXPECT_EQ(initial_key(id3), "Am");
    EXPECT_TRUE(is_compilation(id3));
    EXPECT_EQ(tag_rating(id3), 196);

    auto email = read_tagged_file(dir / "popm_email.mp3");
    ASSERT_TRUE(email);
    EXPECT_EQ(tag_rating(*email->primary_or_first_tag()), 128);

    auto flac = read_tagged_file(dir / "song.flac");
    ASSERT_TRUE(flac);
    EXPECT_TRUE(is_compilation(*flac->primary_or_first_tag()));
    EXPECT_EQ(tag_rating(*flac->primary_or_first_tag()), 204);
    EXPECT_EQ(initial_key(*flac->primary_or_first_tag()), "F#m");

    auto m4a = read_tagged_file(dir / "song.m4a");
    ASSERT_TRUE(m4a);
    EXPECT_TRUE(is_compilation(*m4a->primary_or_first_tag()));
    EXPECT_EQ(album_artist_text(*m4a->primary_or_first_tag()), "The Band");

    auto ape = read_tagged_file(dir / "song.ape");
    ASSERT_TRUE(ape);
    EXPECT_EQ(tag_rating(*ape->primary_or_first_tag()), 153);
}

TEST(Fields, FileTypeNames) {
    // MP4 and raw AAC files share one name, Musepack has none, and a custom type takes its name
    // from the second argument.
    EXPECT_EQ(file_type_name(FileType::Mpeg), "MP3");
    EXPECT_EQ(file_type_name(FileType::Mp4), "AAC");
    EXPECT_EQ(file_type_name(FileType::Aac), "AAC");
    EXPECT_EQ(file_type_name(FileType::WavPack), "WavPack");
    EXPECT_EQ(file_type_name(FileType::Musepack), std::nullopt);
    EXPECT_EQ(file_type_name(FileType::Custom, "DSF"), "DSF");
}

}  // namespace
}  // namespace larkspin::scanner::extract
