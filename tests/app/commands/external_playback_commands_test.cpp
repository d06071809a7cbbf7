// The commands of files opened from outside the library, called through their
// command table entries with JSON arguments.
#include "app/commands/player/player_commands.hpp"

#include <gtest/gtest.h>

#include "../external_playback/fixture.hpp"
#include "app/queue/detached_queues.hpp"
#include "harness.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::commands {
namespace {

using Load = test::FileLoad;

// Drives the commands for externally opened files and checks what the player receives and what the
// queue view answers. SetUp puts the player's services into the harness's managed state, and a
// DetachedQueues object whose external session is the player's own `files` object. A command and a
// test therefore work on the same queue: a test may install one directly and read it back through
// a command, or call a command and inspect current_index(). The harness is declared after the
// player, so its destructor stops the runtime and releases the managed state while the player
// still exists.
struct ExternalPlaybackCommands : ::testing::Test {
    void SetUp() override {
        register_external_playback_commands(harness.table);
        harness.app->state->manage(player.services);
        auto queues = std::make_shared<queue::DetachedQueues>();
        queues->external_session = player.services->files;
        harness.app->state->manage(queues);
    }
    test::ExternalPlayer player;
    test::CommandHarness harness;
};

TEST_F(ExternalPlaybackCommands, PlayPathsAndJumpWithinTheirQueue) {
    std::vector<std::filesystem::path> files;
    for (const char* name : {"1.flac", "2.flac", "3.flac", "4.flac"}) files.push_back(player.make_audio(name, name));
    std::vector<std::string> texts;
    for (const auto& f : files) texts.push_back(f.string());

    EXPECT_TRUE(test::Succeeds(harness.call("player_play_paths", "{\"paths\":" + wire::to_json(texts) + "}"), "null"));
    EXPECT_EQ(player.one_load().path, files[0]);

    // An index past the end is clamped to the last entry: 99 in a queue of four files loads index
    // 3, and the command still succeeds.
    EXPECT_TRUE(test::Succeeds(harness.call("player_external_jump", R"({"index":99})"), "null"));
    EXPECT_EQ(player.one_load().path, files[3]);
    EXPECT_EQ(player.services->files->current_index(), 3U);

    // The view names each file by its path and its stem, in queue order.
    const auto view = harness.call("player_get_external_queue");
    ASSERT_TRUE(view.ok) << view.json;
    std::string entries;
    for (std::size_t i = 0; i < files.size(); ++i)
        entries += std::string(i ? "," : "") + "{\"id\":" + wire::to_json(files[i].string()) + ",\"title\":\"" +
                   std::to_string(i + 1) + "\",\"artist\":null,\"artist_id\":null,\"artwork_hash\":null,\"duration_ms\":null}";
    EXPECT_EQ(view.json, "{\"entries\":[" + entries + "],\"index\":3}");
}

TEST_F(ExternalPlaybackCommands, TheQueueViewIsNullWithoutAQueueAndKeepsAnIndexPastTheEnd) {
    EXPECT_TRUE(test::Succeeds(harness.call("player_get_external_queue"), "null"));
    // The three paths probe the title rule: a leading dot does not start an extension, only the
    // last extension is dropped, and a path with no file name gives an empty title. Index 7 is
    // reported as stored, although the queue ends at 2.
    player.services->files->install({"/music/.hidden", "/music/a.b.flac", "/"}, 7);
    EXPECT_TRUE(test::Succeeds(
        harness.call("player_get_external_queue"),
        R"({"entries":[)"
        R"({"id":"/music/.hidden","title":".hidden","artist":null,"artist_id":null,"artwork_hash":null,"duration_ms":null},)"
        R"({"id":"/music/a.b.flac","title":"a.b","artist":null,"artist_id":null,"artwork_hash":null,"duration_ms":null},)"
        R"({"id":"/","title":"","artist":null,"artist_id":null,"artwork_hash":null,"duration_ms":null}],"index":7})"));
    player.services->files->clear();
    EXPECT_TRUE(test::Succeeds(harness.call("player_get_external_queue"), "null"));
}

TEST_F(ExternalPlaybackCommands, FailuresAnswerTheirText) {
    EXPECT_TRUE(test::Fails(harness.call("player_play_paths", R"({"paths":[]})"), "\"no audio file to play\""));
    // Unlike 99, a negative index is refused rather than clamped; just the failure is checked
    // here, not its text.
    const auto negative = harness.call("player_external_jump", R"({"index":-1})");
    EXPECT_FALSE(negative.ok);
    // No session: the jump answers null and sends nothing.
    EXPECT_TRUE(test::Succeeds(harness.call("player_external_jump", R"({"index":0})"), "null"));
    // Covers all the calls above: neither the refused ones nor the jump without a session reached
    // the player.
    EXPECT_TRUE(player.sent().empty());
}

}  // namespace
}  // namespace larkspin::commands
