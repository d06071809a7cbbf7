// The "podcast:updated" notice of the listening-state commands: a listener that
// fails on it never turns a done change into a failed command.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/commands/podcast/podcast_commands.hpp"
#include "harness.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {
namespace {

class PodcastUpdatedNoticeTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_podcast_playback_commands(harness.table);
        harness.app->state->manage(state);
    }

    CommandHarness harness;
};

TEST_F(PodcastUpdatedNoticeTest, AFailingListenerLeavesTheAnswer) {
    put("INSERT INTO podcast_channel (id, feed_key, title, created_at, updated_at) VALUES (3, 'k3', 'Three', 1, 1)");
    put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at, position_ms)"
        " VALUES (30, 3, 'i30', 'Thirty', 1, 1, 5000)");
    const auto failing = harness.app->events->listen(
        "podcast:updated", [](const framework::Event&) { throw std::runtime_error("window gone"); });
    EXPECT_TRUE(Succeeds(harness.call("podcast_mark_channel_played", R"({"channelId":3,"played":true})"), "null"));
    EXPECT_TRUE(Succeeds(harness.call("podcast_mark_played", R"({"episodeId":30,"played":false})"), "null"));
}

}  // namespace
}  // namespace larkspin::test
