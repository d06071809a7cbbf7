#include <gtest/gtest.h>

#include "switch_rig.hpp"

namespace larkspin::output {
namespace {

using test::Log;
using test::Rig;

TEST(OutputSwitching, SharedOutputPlaysOnWhenTheNewDeviceFails) {
    Rig r;
    r.playing_on(std::string("A"));
    r.sys.unplugged = {"B"};
    EXPECT_FALSE(r.slot->set_output_device(std::string("B")));
    EXPECT_EQ(r.sys.log, (Log{"refuse B"}));  // no unload, no close: no gap
    EXPECT_EQ(r.slot->pinned_device(), "A");
}

TEST(OutputSwitching, AFailedOpenWithNoOutputOpenTellsTheInterfaceTheSlotIsEmpty) {
    Rig r;
    r.sys.unplugged = {"B"};
    r.slot->exclusive_engaged = true;
    EXPECT_FALSE(r.slot->set_output_device(std::string("B")));
    EXPECT_EQ(r.sys.log, (Log{"refuse B", "mode-changed"}));
    EXPECT_FALSE(r.slot->exclusive_engaged);
    EXPECT_EQ(r.recoveries, 0);  // nothing was closed, so there is nothing to recover
}

TEST(OutputSwitching, ExclusiveOutputReturnsToThePreviousDeviceOrLeavesTheSlotEmpty) {
    Rig r;
    r.playing_on(std::string("A"), true);
    r.sys.unplugged = {"B"};
    EXPECT_FALSE(r.slot->set_output_device(std::string("B")));
    EXPECT_EQ(r.sys.log, (Log{"unload", "close A", "refuse B", "open A exclusive", "swap", "resume"}));
    EXPECT_EQ(r.slot->pinned_device(), "A");

    r.sys.log.clear();
    r.sys.unplugged = {"A", "B"};
    EXPECT_FALSE(r.slot->set_output_device(std::string("B")));
    EXPECT_EQ(r.sys.log, (Log{"unload", "close A", "refuse B", "refuse A", "mode-changed"}));
    EXPECT_FALSE(r.slot->has_output());
    EXPECT_EQ(r.recoveries, 1);
}

// An output whose stream failed is no output to play into: it stays in the slot
// (asking for its own rebuild) while nothing opens, and the next opening that
// succeeds lets the decoder go from it, closes it and hands over the new ring.
TEST(OutputSwitching, AFailedOutputCountsAsNoneUntilAnOpeningReplacesIt) {
    Rig r;
    r.playing_on(std::string("A"));
    ASSERT_TRUE(r.slot->has_output());
    r.sys.last->dead = true;
    EXPECT_FALSE(r.slot->has_output());

    r.sys.unplugged = {"A"};
    EXPECT_FALSE(r.slot->open_initial(OutputSwitch::Opening::LateStart));
    EXPECT_EQ(r.sys.log, (Log{"refuse A"}));
    r.sys.log.clear();
    r.sys.unplugged.clear();
    ASSERT_TRUE(r.slot->open_initial(OutputSwitch::Opening::LateStart));
    EXPECT_EQ(r.sys.log, (Log{"open A", "unload", "close A", "swap"}));
    EXPECT_TRUE(r.slot->has_output());
}

TEST(OutputSwitching, DeviceErrorLandingElsewhereParksOnlyWhenAskedTo) {
    for (const bool pause_on_loss : {true, false}) {
        Rig r;  // follows the default, which was B until B went away
        r.sys.default_name = "B";
        r.playing_on(std::nullopt);
        r.slot->pause_on_device_loss = pause_on_loss;
        r.sys.unplugged = {"B"};
        r.sys.default_name = "A";
        ASSERT_TRUE(r.rebuilds->try_arm_rebuild());
        ASSERT_TRUE(r.rebuilds->rebuild_after_device_error(DeviceChoice::configured()));
        if (pause_on_loss)
            EXPECT_EQ(r.sys.log, (Log{"open A", "unload", "close B", "swap", "notice paused-device-lost", "park"}));
        else
            EXPECT_EQ(r.sys.log, (Log{"open A", "unload", "close B", "swap", "resume"}));
        // The gate settles for 2 s after the rebuild.
        EXPECT_FALSE(r.rebuilds->try_arm_rebuild());
    }
}

TEST(OutputSwitching, TheThirdDeviceErrorRebuildWithinTwelveSecondsDropsExclusive) {
    Rig r;
    r.playing_on(std::string("A"), true);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.rebuilds->rebuild_after_device_error(DeviceChoice::configured()));
    EXPECT_EQ(r.sys.log[0], "unload");
    Log opens;
    for (const auto& l : r.sys.log)
        if (l.rfind("open", 0) == 0) opens.push_back(l);
    EXPECT_EQ(opens, (Log{"open A exclusive", "open A exclusive", "open A"}));
    EXPECT_TRUE(r.rebuilds->exclusive_flap_disabled());
    // Choosing a device lifts the limit.
    ASSERT_TRUE(r.slot->set_output_device(std::string("B")));
    EXPECT_FALSE(r.rebuilds->exclusive_flap_disabled());
}

TEST(OutputSwitching, OutputEventsFollowTheDefaultOrThePinAsTheyShould) {
    {
        Rig r;  // unpinned: a new default is followed once; a second event waits for the gate
        r.playing_on(std::nullopt);
        r.sys.default_name = "B";
        EXPECT_EQ(r.rebuilds->handle_output_event(OutputEvent::EndpointArrived), false);
        EXPECT_EQ(r.rebuilds->handle_output_event(OutputEvent::DefaultChanged), false);
        EXPECT_EQ(r.slot->output_identity().opened, "B");
        r.sys.default_name = "A";
        EXPECT_EQ(r.rebuilds->handle_output_event(OutputEvent::DefaultChanged), true);
    }
    {
        Rig r;  // within 3 s of a device loss the recovery decides
        r.playing_on(std::nullopt);
        r.rebuilds->note_device_loss();
        r.sys.default_name = "B";
        EXPECT_EQ(r.rebuilds->handle_output_event(OutputEvent::DefaultChanged), false);
        EXPECT_EQ(r.slot->output_identity().opened, "A");
    }
    {
        Rig r;  // pinned device absent, then back
        r.playing_on(std::string("B"));
        r.sys.unplugged = {"B"};
        r.sys.opens.erase("B");
        ASSERT_TRUE(r.rebuilds->try_arm_rebuild());
        ASSERT_TRUE(r.slot->force_rebuild_output(RebuildTarget::on(std::nullopt), false, true));
        r.rebuilds->release_gate();
        r.rebuilds->clear_gate();
        EXPECT_EQ(r.slot->output_identity().opened, "A");
        EXPECT_EQ(r.rebuilds->handle_output_event(OutputEvent::EndpointArrived), false);  // pin not listed
        r.sys.unplugged.clear();
        r.sys.opens["B"] = true;
        EXPECT_EQ(r.rebuilds->handle_output_event(OutputEvent::EndpointArrived), false);
        EXPECT_EQ(r.slot->output_identity().opened, "B");
    }
}

// The mode the player shows: what the open output engaged, else whether exclusive
// output is wanted; with no output at all the wish alone decides.
TEST(OutputSwitch, AudioModeFollowsTheOpenOutputElseTheExclusiveWish) {
    struct Case {
        const char* name;
        bool open;
        bool exclusive_engaged;
        bool dop;
        bool exclusive_wanted;
        audio::AudioMode mode;
    };
    using audio::AudioMode;
    for (const auto& c : {Case{"no output", false, false, false, false, AudioMode::Shared},
                          Case{"no output, exclusive wanted", false, false, false, true, AudioMode::ExclusiveRefused},
                          Case{"shared output", true, false, false, false, AudioMode::Shared},
                          Case{"shared output, exclusive wanted", true, false, false, true, AudioMode::ExclusiveRefused},
                          Case{"exclusive output", true, true, false, true, AudioMode::Exclusive},
                          Case{"DoP output, whatever the flags", true, false, true, false, AudioMode::Dop}}) {
        SwitchEngine e;
        e.open = [&c](std::optional<std::string>, bool,
                      const std::optional<StreamFormat>&) -> tl::expected<OutputHandle, CoreError> {
            OutputHandle h;
            h.producer = audio::make_ring(16).first;
            h.exclusive = c.exclusive_engaged;
            h.dop = c.dop;
            return h;
        };
        OutputSwitch slot(std::make_shared<audio::PlaybackState>(), std::move(e));
        slot.exclusive_requested = c.exclusive_wanted;
        if (c.open) {
            ASSERT_TRUE(slot.open_initial()) << c.name;
        }
        EXPECT_EQ(audio::audio_mode_text(slot.audio_mode()), audio::audio_mode_text(c.mode)) << c.name;
    }
}

}  // namespace
}  // namespace larkspin::output
