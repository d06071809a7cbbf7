#include <gtest/gtest.h>

#include "core/tagio/tag_value.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::tagio {
namespace {

// The workshop's keys and their field numbers; keys are compared exactly.
TEST(TagFieldFromKey, EveryKeyAndItsNumber) {
    const char* keys[] = {"title",         "artist",        "album",           "album_artist",
                          "year",          "track_number",  "track_total",     "disc_number",
                          "disc_total",    "genre",         "composer",        "mb_release_id",
                          "mb_release_group_id", "mb_recording_id", "mb_release_track_id", "mb_artist_id",
                          "mb_album_artist_id"};
    static_assert(std::size(keys) == kTagFieldCount);
    for (std::size_t n = 0; n < std::size(keys); ++n) {
        const auto field = tag_field_from_key(keys[n]);
        ASSERT_TRUE(field) << keys[n];
        EXPECT_EQ(static_cast<std::size_t>(*field), n) << keys[n];
        EXPECT_EQ(tag_field_key(*field), keys[n]);
    }
    for (const char* other : {"Title", "albumartist", "", "title "}) EXPECT_EQ(tag_field_from_key(other), std::nullopt) << other;
}

// The JSON name of a field is its key; another text (case matters) is refused
// with the list of all seventeen, and fields that share a long prefix stay apart.
TEST(TagFieldWire, NamesReadAndWriteExactly) {
    EXPECT_EQ(wire::to_json(TagField::MbReleaseGroupId), R"("mb_release_group_id")");
    EXPECT_EQ(wire::from_json<TagField>(R"("mb_release_track_id")"), TagField::MbReleaseTrackId);
    const auto refused = wire::from_json<TagField>(R"("Title")");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("unknown variant `Title`, expected one of `title`, `artist`, `album`"),
              std::string::npos)
        << refused.error();
    EXPECT_NE(refused.error().find("`mb_artist_id`, `mb_album_artist_id`"), std::string::npos) << refused.error();
}

// The first refused value in field order, whatever order the map was filled in.
TEST(FirstInvalidValue, NamesTheFirstRefusedFieldWithItsCode) {
    struct Case {
        FieldMap values;
        std::optional<InvalidField> invalid;
    };
    const Case cases[] = {
        {{{TagField::Title, "x"}, {TagField::Year, " 2001 "}}, std::nullopt},
        {{{TagField::DiscNumber, "x"}, {TagField::Year, "19a9"}}, InvalidField{TagField::Year, "not_a_number"}},
        {{{TagField::Year, "10000"}}, InvalidField{TagField::Year, "out_of_range"}},
        {{{TagField::TrackNumber, "65535"}, {TagField::TrackTotal, "65536"}},
         InvalidField{TagField::TrackTotal, "out_of_range"}},
        {{{TagField::MbRecordingId, "not-an-id"}}, InvalidField{TagField::MbRecordingId, "not_an_identifier"}},
        {{{TagField::Year, ""}, {TagField::MbArtistId, "  "}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(first_invalid_value(c.values), c.invalid);
    EXPECT_EQ(wire::to_json(InvalidField{TagField::Year, "out_of_range"}), R"({"field":"year","reason":"out_of_range"})");
}

}  // namespace
}  // namespace larkspin::tagio
