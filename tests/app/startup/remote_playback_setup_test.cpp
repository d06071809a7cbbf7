// The companion server's play queue as start-up wires it: the player's next
// and the end of a track step it through the services start-up installs, and
// the library's clip lookup asks the server through the clip ticket.
#include "app/startup/remote_playback_setup.hpp"

#include <gtest/gtest.h>

#include "app/audio/analytics/services.hpp"
#include "app/audio/sources/stream_loads.hpp"
#include "app/library/media/clip_probe.hpp"
#include "app/player_actions/steps.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/startup/player_actions_setup.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/companion_media.hpp"

namespace larkspin::test {
namespace {

using audio::AudioCmd;

// The fixture plays the decoder's part: it keeps the receiving end of the engine's command
// channel, so a command the engine sends waits there until a test takes it out with sent().
class RemotePlaybackSetup : public CompanionMediaTest {
protected:
    void SetUp() override {
        CompanionMediaTest::SetUp();
        // Start-up's order: the queues and hooks, the engine, the services, the actions.
        startup::install_detached_queues(*harness.app);
        auto [tx, rx] = audio::command_channel();
        decoder = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        // The engine is shared with the application state; the fixture keeps its own pointer
        // because a test needs the engine's state to open a new intent.
        harness.app->state->manage(engine);
        startup::install_remote_playback(*harness.app, state);
        startup::install_player_actions(*harness.app);
        streamed("t1");
        streamed("t2");
    }
    // Empties the channel without waiting, so each call returns only what was sent since the call
    // before. A test must drain after every step, or the next count includes older commands.
    std::vector<AudioCmd> sent() {
        std::vector<AudioCmd> out;
        while (auto cmd = decoder->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    std::unique_ptr<audio::CommandReceiver> decoder;
    std::shared_ptr<audio::AudioEngine> engine;
};

TEST_F(RemotePlaybackSetup, NextAndTheTrackEndStepTheServerQueue) {
    ASSERT_TRUE(Succeeds(harness.call("remote_play_tracks", R"({"trackIds":["t1","t2"],"startIndex":0})"), "null"));
    // Starting at index 0 sends one command; taking it here leaves the channel empty for the step
    // below.
    ASSERT_EQ(sent().size(), 1U);
    const auto queues = harness.app->state->try_get<queue::DetachedQueues>();
    ASSERT_TRUE(queues);

    const auto next = player_actions::try_next(*harness.app, "test");
    ASSERT_TRUE(next) << next.error().to_string();
    EXPECT_EQ(*next, player_actions::StepOutcome::Started);
    // From index 0 of two tracks, next moves to index 1 and loads "t2" as a stream.
    EXPECT_EQ(queues->remote_session->current_index(), std::optional<std::size_t>(1));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_TRUE(test::as_stream_load(cmds.front()));

    const auto hooks = harness.app->state->try_get<analytics::Services>();
    ASSERT_TRUE(hooks);
    EXPECT_TRUE(hooks->remote.is_active());
    // This advance stands for the end of a track. Index 1 is the last of two, so no load follows:
    // the one command is a Stop, and the server queue is no longer active.
    ASSERT_TRUE(hooks->remote.advance(engine->state().new_intent()));
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds.front().as<AudioCmd::Stop>(), nullptr);
    EXPECT_FALSE(hooks->remote.is_active());
}

TEST_F(RemotePlaybackSetup, TheLibrarysClipLookupAsksTheClipTicket) {
    world(R"({"clips":{"t1":{"url":"/media/c.mp4","expires_at":5}}})");
    const auto probe = harness.app->state->try_get<library::clips::ClipProbe>();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->fetch_clip("t1"), (tl::expected<std::optional<std::string>, std::string>(peer->base() + "/media/c.mp4")));
    // "t2" has no clip in the world above: the lookup succeeds with an empty optional, which
    // differs from an error.
    EXPECT_EQ(probe->fetch_clip("t2"), (tl::expected<std::optional<std::string>, std::string>(std::nullopt)));
}

}  // namespace
}  // namespace larkspin::test
