// "podcast_unsubscribe" through the command table, over a migrated profile
// database: a channel whose downloaded files cannot be listed stays, files and
// all, rather than going and leaving its files behind; a channel whose row no
// longer reads as a channel still goes, since the delete's count decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands/podcast/podcast_commands.hpp"
#include "harness.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {
namespace {

class PodcastUnsubscribeTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_podcast_feed_commands(harness.table);
        harness.app->state->manage(state);
        put("INSERT INTO podcast_channel (id, feed_key, feed_url, title, created_at, updated_at)"
            " VALUES (7, 'k7', 'https://example.org/feed', 'Seven', 1, 1)");
        put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at, download_file)"
            " VALUES (42, 7, 'i42', 'Answer', 1, 1, '42.mp3')");
        folder = state->paths().podcast_downloads_dir(profile_id);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "42.mp3") << "audio";
    }

    bool listed() {
        const auto answer = harness.call("podcast_list_channels");
        return answer.ok && answer.json.find(R"("id":7,)") != std::string::npos;
    }

    CommandHarness harness;
    std::filesystem::path folder;
};

TEST_F(PodcastUnsubscribeTest, FilesThatCannotBeListedKeepTheChannel) {
    // The listing of the channel's downloads fails; the delete itself would not.
    put("ALTER TABLE podcast_episode RENAME COLUMN download_file TO stored_file");
    const auto answer = harness.call("podcast_unsubscribe", R"({"channelId":7})");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("database error: "), std::string::npos) << answer.json;
    EXPECT_TRUE(listed());
    EXPECT_TRUE(std::filesystem::exists(folder / "42.mp3"));
    for (const auto& e : harness.take_events()) EXPECT_NE(e.name, "podcast:updated");
}

TEST_F(PodcastUnsubscribeTest, ChannelThatDoesNotReadBackIsStillDeleted) {
    // A speed that is not a number fails the channel record, not the delete.
    put("UPDATE podcast_channel SET playback_speed = 'fast' WHERE id = 7");
    const auto answer = harness.call("podcast_unsubscribe", R"({"channelId":7})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_FALSE(std::filesystem::exists(folder / "42.mp3"));
    bool updated = false;
    for (const auto& e : harness.take_events()) updated = updated || e.name == "podcast:updated";
    EXPECT_TRUE(updated);
    const auto again = harness.call("podcast_unsubscribe", R"({"channelId":7})");
    EXPECT_TRUE(again.ok) << again.json;
    for (const auto& e : harness.take_events()) EXPECT_NE(e.name, "podcast:updated");
}

}  // namespace
}  // namespace larkspin::test
