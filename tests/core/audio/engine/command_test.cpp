// The command set: the text written into logs for every kind of command, and the
// classes the sending side relies on.
#include "core/audio/engine/command.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace larkspin::audio {
namespace {

struct TextCase {
    std::string name;
    std::function<AudioCmd()> make;
    std::string text;
};

TEST(CommandText, EveryVariantIsWrittenInItsLogForm) {
    const std::vector<TextCase> cases = {
        {"load", [] { return AudioCmd::LoadAndPlay{"/m/a.flac", 42, 1000, 83500, "album", 7, {1.5, 0.9}, 3}; },
         "LoadAndPlay { track_id: 42, start_ms: 83500, intent: 3 }"},
        {"remote", [] {
             AudioCmd::LoadRemoteFileAndPlay c;
             c.path = "/cache/x";
             c.url = "https://s/api/v2/stream/abc";
             c.track_id = -1;
             c.start_ms = 0;
             c.intent = 4;
             return c;
         },
         "LoadRemoteFileAndPlay { track_id: -1, start_ms: 0, intent: 4 }"},
        {"pause", [] { return AudioCmd::Pause{}; }, "Pause"},
        {"resume", [] { return AudioCmd::Resume{}; }, "Resume"},
        {"stop", [] { return AudioCmd::Stop{}; }, "Stop"},
        {"unload", [] { return AudioCmd::Unload{}; }, "Unload"},
        {"seek", [] { return AudioCmd::Seek{90500}; }, "Seek(90500)"},
        {"volume one", [] { return AudioCmd::SetVolume{1.0F}; }, "SetVolume(1)"},
        {"volume half", [] { return AudioCmd::SetVolume{0.5F}; }, "SetVolume(0.5)"},
        {"volume tenth", [] { return AudioCmd::SetVolume{0.1F}; }, "SetVolume(0.1)"},
        {"normalize", [] { return AudioCmd::SetNormalize{true}; }, "SetNormalize(true)"},
        {"mono", [] { return AudioCmd::SetMono{false}; }, "SetMono(false)"},
        {"crossfade", [] { return AudioCmd::SetCrossfade{4000}; }, "SetCrossfade(4000)"},
        {"replaygain", [] { return AudioCmd::SetReplayGain{true}; }, "SetReplayGain(true)"},
        {"gapless", [] { return AudioCmd::SetGapless{true}; }, "SetGapless(true)"},
        {"speed", [] { return AudioCmd::SetSpeed{1.25F}; }, "SetSpeed(1.25)"},
        {"episode speed", [] { return AudioCmd::SetEpisodeSpeed{2.0F}; }, "SetEpisodeSpeed(2)"},
        {"keep pitch", [] { return AudioCmd::SetKeepPitch{false}; }, "SetKeepPitch(false)"},
        {"pitch", [] { return AudioCmd::SetPitchSemitones{-3}; }, "SetPitchSemitones(-3)"},
        {"balance", [] { return AudioCmd::SetBalance{-20}; }, "SetBalance(-20)"},
        {"width", [] { return AudioCmd::SetStereoWidth{150}; }, "SetStereoWidth(150)"},
        {"next", [] {
             AudioCmd::SetNextTrack c;
             c.after = 41;
             c.track_id = 42;
             c.path = "/m/b.flac";
             c.mix = std::pair<std::uint64_t, std::uint64_t>{1, 2};
             return c;
         },
         "SetNextTrack { after: 41, track_id: 42 }"},
        {"clear next", [] { return AudioCmd::ClearNextTrack{41}; }, "ClearNextTrack { after: 41 }"},
        {"url ticket and query", [] {
             AudioCmd::LoadUrlAndPlay c;
             c.url = "https://srv.example:8443/api/v2/stream/TICKET123/track.mp3?token=secret&x=1";
             c.track_id = -7;
             c.intent = 12;
             return c;
         },
         "LoadUrlAndPlay { track_id: -7, url: https://srv.example:8443/api/v2/stream/<ticket>/track.mp3, intent: 12 }"},
        {"url ticket last", [] {
             AudioCmd::LoadUrlAndPlay c;
             c.url = "http://h/api/v2/stream/T?q";
             return c;
         },
         "LoadUrlAndPlay { track_id: 0, url: http://h/api/v2/stream/<ticket>, intent: 0 }"},
        {"url not a url", [] {
             AudioCmd::LoadUrlAndPlay c;
             c.url = "not a url?x=1";
             return c;
         },
         "LoadUrlAndPlay { track_id: 0, url: not a url?x=1, intent: 0 }"},
        {"swap", [] { return AudioCmd::SwapProducer{make_ring(16).first}; }, "SwapProducer(<producer>)"},
        {"tone", [] { return AudioCmd::PlayTestTone{}; }, "PlayTestTone"},
        {"shutdown", [] { return AudioCmd::Shutdown{}; }, "Shutdown"},
    };
    for (const auto& c : cases) EXPECT_EQ(command_text(c.make()), c.text) << c.name;
}

TEST(CommandText, VariantNumbersFollowTheFixedOrder) {
    EXPECT_EQ(AudioCmd(AudioCmd::LoadAndPlay{}).number(), 0U);
    EXPECT_EQ(AudioCmd(AudioCmd::Seek{}).number(), 6U);
    EXPECT_EQ(AudioCmd(AudioCmd::SetStereoWidth{}).number(), 18U);
    EXPECT_EQ(AudioCmd(AudioCmd::LoadUrlAndPlay{}).number(), 21U);
    EXPECT_EQ(AudioCmd(AudioCmd::Shutdown{}).number(), 24U);
}

TEST(CommandClasses, PausedFlagAndSourceEnd) {
    struct Case {
        std::string name;
        std::function<AudioCmd()> make;
        PausedEffect paused;
        bool ends_at_newest_5;  // with the engine's newest intent at 5
    };
    const std::vector<Case> cases = {
        {"current load", [] { return AudioCmd::LoadAndPlay{.intent = 5}; }, PausedEffect::Clears, true},
        {"newer load", [] { return AudioCmd::LoadUrlAndPlay{.intent = 6}; }, PausedEffect::Clears, true},
        {"superseded load", [] { return AudioCmd::LoadRemoteFileAndPlay{.intent = 4}; }, PausedEffect::Clears, false},
        {"resume", [] { return AudioCmd::Resume{}; }, PausedEffect::Clears, false},
        {"pause", [] { return AudioCmd::Pause{}; }, PausedEffect::Sets, false},
        {"stop", [] { return AudioCmd::Stop{}; }, PausedEffect::Leaves, true},
        {"unload", [] { return AudioCmd::Unload{}; }, PausedEffect::Leaves, true},
        {"shutdown", [] { return AudioCmd::Shutdown{}; }, PausedEffect::Leaves, true},
        {"seek", [] { return AudioCmd::Seek{1}; }, PausedEffect::Leaves, false},
        {"volume", [] { return AudioCmd::SetVolume{0.3F}; }, PausedEffect::Leaves, false},
        {"next", [] { return AudioCmd::SetNextTrack{}; }, PausedEffect::Leaves, false},
        {"swap", [] { return AudioCmd::SwapProducer{}; }, PausedEffect::Leaves, false},
        {"tone", [] { return AudioCmd::PlayTestTone{}; }, PausedEffect::Leaves, false},
    };
    for (const auto& c : cases) {
        const AudioCmd cmd = c.make();
        EXPECT_EQ(paused_effect(cmd), c.paused) << c.name;
        EXPECT_EQ(ends_current_source(cmd, 5), c.ends_at_newest_5) << c.name;
        EXPECT_EQ(is_load(cmd), cmd.number() <= 1 || cmd.number() == 21) << c.name;
    }
}

}  // namespace
}  // namespace larkspin::audio
