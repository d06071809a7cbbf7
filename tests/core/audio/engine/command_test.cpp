// The command set: the text written into logs for every kind of command, and the
// classes the sending side relies on.
#include "app/audio/sources/library_load.hpp"
#include "core/audio/engine/command.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace larkspin::audio {
namespace {

// Each case holds a factory, so its command is built only when the loop calls make. The table
// itself therefore never owns the ring producer that the swap case needs.
struct TextCase {
    std::string name;
    std::function<AudioCmd()> make;
    std::string text;
};

// A `Load` is written by its opener: the stream and server-file texts are checked
// with their openers (tests/app/audio/sources/url_stream_test.cpp).
TEST(CommandText, EveryVariantIsWrittenInItsLogForm) {
    // The load case is filled by position, and only three of its values reach the text: 42 as
    // track_id, 83500 as start_ms and 3 as intent. Its path, its "album" and its gain pair stay
    // out of the log. Floats are written in their shortest form, so 1.0F gives 1 and 0.1F gives
    // 0.1.
    const std::vector<TextCase> cases = {
        {"load", [] { return test::library_load({"/m/a.flac", 42, 1000, 83500, "album", 7, {1.5, 0.9}, 3}); },
         "LoadAndPlay { track_id: 42, start_ms: 83500, intent: 3 }"},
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
             // Filling mix shows that it leaves no trace in the text: only 41, as after, and 42,
             // as track_id, are written.
             auto c = test::library_next(41, {.path = "/m/b.flac", .track_id = 42});
             c.mix = std::pair<std::uint64_t, std::uint64_t>{1, 2};
             return c;
         },
         "SetNextTrack { after: 41, track_id: 42 }"},
        {"clear next", [] { return AudioCmd::ClearNextTrack{41}; }, "ClearNextTrack { after: 41 }"},
        {"swap", [] { return AudioCmd::SwapProducer{make_ring(16).first}; }, "SwapProducer(<producer>)"},
        {"tone", [] { return AudioCmd::PlayTestTone{}; }, "PlayTestTone"},
        {"shutdown", [] { return AudioCmd::Shutdown{}; }, "Shutdown"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each text that differs,
    // labelled with its case name.
    for (const auto& c : cases) EXPECT_EQ(command_text(c.make()), c.text) << c.name;
}

// The number follows the kind alone, so default-made commands are enough here. Adding or removing
// a kind ahead of one of these positions shifts the later numbers and fails the test. Load at 0
// matters to the class test below too, which takes number 0 as the mark of a load.
TEST(CommandText, VariantNumbersFollowTheFixedOrder) {
    EXPECT_EQ(AudioCmd(AudioCmd::Load{}).number(), 0U);
    EXPECT_EQ(AudioCmd(AudioCmd::Seek{}).number(), 5U);
    EXPECT_EQ(AudioCmd(AudioCmd::SetStereoWidth{}).number(), 17U);
    EXPECT_EQ(AudioCmd(AudioCmd::Shutdown{}).number(), 22U);
}

// The effect on the paused flag and the end of the source are separate questions: Resume clears
// the flag but ends nothing, while Stop ends the source but leaves the flag as it was.
TEST(CommandClasses, PausedFlagAndSourceEnd) {
    struct Case {
        std::string name;
        std::function<AudioCmd()> make;
        PausedEffect paused;
        bool ends_at_newest_5;  // with the engine's newest intent at 5
    };
    // Of these commands only the loads are weighed against the newest intent: 5 and 6 end the
    // source and 4 does not, so an equal intent still counts as current. Stop, Unload and Shutdown
    // end it whatever that number is. A superseded load still clears the paused flag.
    const std::vector<Case> cases = {
        {"current load", [] { return test::library_load({.intent = 5}); }, PausedEffect::Clears, true},
        {"newer load", [] { return AudioCmd::Load{.intent = 6}; }, PausedEffect::Clears, true},
        {"superseded load", [] { return AudioCmd::Load{.intent = 4}; }, PausedEffect::Clears, false},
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
        // This has to hold in both directions, so a command of another kind that answered true
        // would fail as well as a load that answered false.
        EXPECT_EQ(is_load(cmd), cmd.number() == 0) << c.name;
    }
}

}  // namespace
}  // namespace larkspin::audio
