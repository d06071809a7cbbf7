// The stop of remote playback against a real engine and its command channel.
#include "app/player/remote_playback_stop.hpp"

#include <gtest/gtest.h>

#include "core/audio/engine/engine.hpp"

namespace larkspin::player::notice {
namespace {

TEST(StopForRemotePlayback, SendsStopAndDropsAClosedChannelSilently) {
    auto [tx, rx] = audio::command_channel();
    auto receiver = std::move(rx);
    int source_ends = 0;
    audio::EngineHooks hooks;
    hooks.end_current_source = [&](audio::SourceEnd) { ++source_ends; };
    audio::AudioEngine engine(std::move(tx), std::make_shared<audio::PlaybackState>(), std::move(hooks));

    stop_for_remote_playback(engine);
    const auto sent = receiver.try_recv();
    ASSERT_TRUE(sent);
    EXPECT_EQ(audio::command_text(*sent), "Stop");
    EXPECT_EQ(source_ends, 1);

    // The decoder is gone: nothing to stop and nothing to report.
    { auto gone = std::move(receiver); }
    EXPECT_NO_THROW(stop_for_remote_playback(engine));
}

}  // namespace
}  // namespace larkspin::player::notice
