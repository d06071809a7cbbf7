// The clip location setting through the command table, on "app.db".
#include <gtest/gtest.h>

#include "library_fixture.hpp"

namespace larkspin::test {
namespace {

class MediaCommandsTest : public LibraryCommandsFixture {};

TEST_F(MediaCommandsTest, TheSettingIsOnOnlyForTrueAndOne) {
    // Nothing has stored the setting yet, so this is the answer for a missing row.
    EXPECT_TRUE(Succeeds(h.call("get_clips_in_library"), "false"));
    EXPECT_TRUE(Succeeds(h.call("get_local_video_base_url"), "null"));

    ASSERT_TRUE(Succeeds(h.call("set_clips_in_library", R"({"enabled":true})"), "null"));
    // text and exec work on the application's database, while the fixture's value and run work on
    // the profile's.
    EXPECT_EQ(text("SELECT value || '|' || value_type FROM app_setting WHERE key = 'media.clips_in_library'"),
              "true|bool");
    EXPECT_TRUE(Succeeds(h.call("get_clips_in_library"), "true"));
    ASSERT_TRUE(Succeeds(h.call("set_clips_in_library", R"({"enabled":false})"), "null"));
    // The count of 1 shows that the second store replaced the row instead of adding another.
    EXPECT_EQ(text("SELECT COUNT(*) || '|' || value || '|' || value_type FROM app_setting"
                   " WHERE key = 'media.clips_in_library'"),
              "1|false|bool");

    // These values are written past the command, to test the reading alone. The match is exact:
    // "True" differs from "true" by case and reads as off, as do "yes" and the empty text.
    const std::pair<const char*, const char*> stored[] = {
        {"1", "true"}, {"True", "false"}, {"yes", "false"}, {"true", "true"}, {"", "false"}};
    for (const auto& [value, answer] : stored) {
        exec(std::string("UPDATE app_setting SET value = '") + value + "' WHERE key = 'media.clips_in_library'");
        EXPECT_TRUE(Succeeds(h.call("get_clips_in_library"), answer)) << value;
    }
    // Works without an active profile: the setting is the application's.
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(h.call("set_clips_in_library", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_clips_in_library"), "true"));
}

}  // namespace
}  // namespace larkspin::test
