#include <gtest/gtest.h>

#include "core/tagio/tag_value.hpp"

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

}  // namespace
}  // namespace larkspin::tagio
