// The local podcast download commands through the command table, over a
// migrated profile database: what each answers without an active profile.
#include <gtest/gtest.h>

#include "app/commands/podcast/podcast_commands.hpp"
#include "app/state/activation.hpp"
#include "harness.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {
namespace {

class PodcastDownloadCommandsTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_podcast_download_commands(harness.table);
        harness.app->state->manage(state);
    }

    CommandHarness harness;
};

TEST_F(PodcastDownloadCommandsTest, WithoutAProfileEveryCommandSaysSo) {
    ASSERT_TRUE(Succeeds(harness.call("podcast_download_queue"), "[]"));
    state::deactivate(*state);
    const char* const names[] = {"podcast_download_queue", "podcast_download_usage", "podcast_download_episode",
                                 "podcast_cancel_download", "podcast_delete_download"};
    for (const char* name : names)
        EXPECT_TRUE(Fails(harness.call(name, R"({"episodeId":1})"), "\"no profile is currently active\"")) << name;
}

}  // namespace
}  // namespace larkspin::test
