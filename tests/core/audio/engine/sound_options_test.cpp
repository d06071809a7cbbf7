// The sound-option switches of the engine: the shared flag follows a command only
// once it reached the decoder's channel.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/audio/engine/engine.hpp"

namespace larkspin::audio {
namespace {

struct SoundOptionSwitch {
    const char* name;
    tl::expected<void, CoreError> (AudioEngine::*set)(bool);
    std::atomic<bool> PlaybackState::*flag;
    AudioCmd (*command)(bool on);
};

const SoundOptionSwitch kSoundOptionSwitches[] = {
    {"normalize", &AudioEngine::set_normalize, &PlaybackState::normalize,
     [](bool on) { return AudioCmd{AudioCmd::SetNormalize{on}}; }},
    {"replaygain", &AudioEngine::set_replay_gain, &PlaybackState::replaygain_enabled,
     [](bool on) { return AudioCmd{AudioCmd::SetReplayGain{on}}; }},
};

TEST(SoundOptionSenders, TheFlagFollowsOnlyASentCommand) {
    for (const auto& s : kSoundOptionSwitches) {
        SCOPED_TRACE(s.name);
        auto [tx, rx] = command_channel();
        std::optional<CommandReceiver> receiver(std::move(rx));
        auto state = std::make_shared<PlaybackState>();
        AudioEngine engine(std::move(tx), state, EngineHooks{});

        ASSERT_TRUE((engine.*s.set)(true));
        EXPECT_TRUE(((*state).*s.flag).load());
        auto got = receiver->try_recv();
        ASSERT_TRUE(got);
        EXPECT_EQ(command_text(*got), command_text(s.command(true)));

        // The decoder is gone: the error comes back and the flag stays as it was.
        receiver.reset();
        const auto refused = (engine.*s.set)(false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(),
                  "audio error: audio command channel closed: sending on a disconnected channel");
        EXPECT_TRUE(((*state).*s.flag).load());
    }
}

}  // namespace
}  // namespace larkspin::audio
