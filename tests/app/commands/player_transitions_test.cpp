// The transition commands, called through their table entries against real
// profile databases and a real engine channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_sound_fixture.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::StoredSetting;
using test::Succeeds;

// The error texts below spell this id out as "Some(4)" and use 3 as the profile that is not
// active, so a new value here means changing those too.
constexpr std::int64_t kTransitionProfile = 4;

// No profile is active until a test calls activate(). sent() gives the decoder's commands as text,
// such as "SetGapless(true)", and starts over after each call.
class TransitionCommands : public test::PlayerSettingCommands {};

// Seconds are multiplied by 1000, rounded and kept from going below zero. The row holds that count
// in 64 bits and the decoder gets it in 32, so very large values differ between the two.
TEST_F(TransitionCommands, CrossfadeSecondsBecomeWholeMilliseconds) {
    struct Case {
        const char* seconds;
        const char* stored;
        const char* sent;
    };
    // Traced: 0.0015 s is 1.5 ms and becomes 2, while 0.00049 s is 0.49 ms and becomes 0. 1e300
    // stops at the largest 64-bit integer in the row and the largest 32-bit count in the command.
    // For 4294968 s, cutting the count to 32 bits would send 704 ms, a fade of under a second in
    // place of the longest one.
    const Case cases[] = {
        {"2.5", "2500", "SetCrossfade(2500)"},
        {"12", "12000", "SetCrossfade(12000)"},
        {"0.0015", "2", "SetCrossfade(2)"},
        {"0.0005", "1", "SetCrossfade(1)"},  // a half rounds away from zero
        {"0.00049", "0", "SetCrossfade(0)"},
        {"-3", "0", "SetCrossfade(0)"},
        {"1e300", "9223372036854775807", "SetCrossfade(4294967295)"},
        // Past the decoder's 32-bit count the longest count is sent, not a wrapped one.
        {"4294968", "4294968000", "SetCrossfade(4294967295)"},
    };
    activate(kTransitionProfile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_TRUE(Succeeds(h.call("player_set_crossfade", std::string(R"({"seconds":)") + c.seconds + "}"), "null"));
        const auto stored = row(kTransitionProfile, "audio.crossfade_ms");
        // Without a row there is nothing to read, so the test must stop before stored is used.
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value, c.stored);
        EXPECT_EQ(stored->value_type, "int");
        EXPECT_EQ(sent(), std::vector<std::string>{c.sent});
    }
    // A number in quotes is refused, not converted, and the decoder hears nothing of it.
    EXPECT_FALSE(h.call("player_set_crossfade", R"({"seconds":"3"})").ok);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(TransitionCommands, SwitchesAreStoredAndSetOnTheEngine) {
    activate(kTransitionProfile);
    auto& s = shared();
    EXPECT_TRUE(Succeeds(h.call("player_get_automix"), "false"));
    EXPECT_TRUE(Succeeds(h.call("player_get_dynamic_crossfade"), "false"));
    EXPECT_TRUE(Succeeds(h.call("player_get_smart_crossfade"), "false"));

    // On comes first because the three switches read above start off; the second round then has
    // something to switch off.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        const std::string args = on ? R"({"enabled":true})" : R"({"enabled":false})";
        const std::string word = on ? "true" : "false";
        // An armed automix plan and a tempo-matched length, as the decoder leaves them.
        s.automix_fade_start_us.store(5'000'000);
        s.automix_fade_end_us.store(9'000'000);
        s.automix_after_track_id.store(7);
        s.automix_next_track_id.store(8);
        // The fields are filled again in every round, so the zeros expected after switching off
        // come from the setters and not from an earlier round.
        s.pending_transition_ms.store(4200);

        EXPECT_TRUE(Succeeds(h.call("player_set_automix", args), "null"));
        EXPECT_TRUE(Succeeds(h.call("player_set_dynamic_crossfade", args), "null"));
        EXPECT_TRUE(Succeeds(h.call("player_set_smart_crossfade", args), "null"));
        EXPECT_TRUE(Succeeds(h.call("player_set_gapless", args), "null"));

        // Each row reads key=value:type, and the keys are listed in alphabetical order.
        EXPECT_EQ(sound_rows(kTransitionProfile), "audio.automix=" + word + ":bool audio.dynamic_crossfade=" + word +
                                            ":bool audio.gapless=" + word + ":bool audio.smart_crossfade=" + word +
                                            ":bool");
        // Gapless is the only one of the four that goes to the decoder as a command. The other
        // three are set on the shared state.
        EXPECT_EQ(sent(), std::vector<std::string>{"SetGapless(" + word + ")"});
        EXPECT_TRUE(Succeeds(h.call("player_get_automix"), word));
        EXPECT_TRUE(Succeeds(h.call("player_get_dynamic_crossfade"), word));
        EXPECT_TRUE(Succeeds(h.call("player_get_smart_crossfade"), word));
        // Switching on leaves the companions alone; switching off forgets them.
        EXPECT_EQ(s.automix_fade_start_us.load(), on ? 5'000'000U : 0U);
        EXPECT_EQ(s.automix_fade_end_us.load(), on ? 9'000'000U : 0U);
        EXPECT_EQ(s.automix_after_track_id.load(), on ? 7 : 0);
        EXPECT_EQ(s.automix_next_track_id.load(), on ? 8 : 0);
        EXPECT_EQ(s.pending_transition_ms.load(), on ? 4200U : 0U);
    }
    EXPECT_EQ(events_named("player:loudness-changed"), 0U);
}

TEST_F(TransitionCommands, AnExpectedProfileThatIsNotActiveChangesNothing) {
    activate(kTransitionProfile);
    // Gapless starts on and automix starts off, so each call asks for the opposite of the present
    // state and a change that slipped through would show below.
    EXPECT_TRUE(Fails(h.call("player_set_gapless", R"({"enabled":false,"expectedProfileId":3})"),
                      "\"active profile changed (expected id=3, active id=Some(4))\""));
    EXPECT_TRUE(Fails(h.call("player_set_automix", R"({"enabled":true,"expectedProfileId":3})"),
                      "\"active profile changed (expected id=3, active id=Some(4))\""));
    deactivate();
    EXPECT_TRUE(Fails(h.call("player_set_crossfade", R"({"seconds":2,"expectedProfileId":3})"),
                      "\"active profile changed (expected id=3, active id=None)\""));
    // Nothing was taken from the list before, so this one check covers all three refused calls.
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_FALSE(shared().automix.load());
    EXPECT_TRUE(shared().gapless.load());
    EXPECT_EQ(sound_rows(kTransitionProfile), "");
}

TEST_F(TransitionCommands, WithoutAProfileTheSwitchIsSetAndNothingStored) {
    EXPECT_TRUE(Succeeds(h.call("player_set_smart_crossfade", R"({"enabled":true})"), "null"));
    // The getter answers from the shared state, so the switch holds even with no profile to keep
    // it in.
    EXPECT_TRUE(Succeeds(h.call("player_get_smart_crossfade"), "true"));
}

TEST_F(TransitionCommands, AClosedDecoderChannelFailsAfterTheStore) {
    activate(kTransitionProfile);
    close_decoder();
    const std::string closed = "\"audio error: audio command channel closed: sending on a disconnected channel\"";
    EXPECT_TRUE(Fails(h.call("player_set_gapless", R"({"enabled":false})"), closed));
    EXPECT_TRUE(Fails(h.call("player_set_crossfade", R"({"seconds":1})"), closed));
    // Both rows stay although both calls failed: the store comes first and is not undone. One
    // second is stored as 1000.
    EXPECT_EQ(sound_rows(kTransitionProfile), "audio.crossfade_ms=1000:int audio.gapless=false:bool");
    // Setters that only touch the shared state do not notice the channel.
    EXPECT_TRUE(Succeeds(h.call("player_set_automix", R"({"enabled":true})"), "null"));
}

TEST_F(TransitionCommands, AFailedWriteAnswersTheDatabaseErrorAndSetsNothing) {
    activate(kTransitionProfile);
    // Only writes of this one key are refused, so the error below belongs to the automix row.
    refuse_writes_of(kTransitionProfile, "audio.automix");
    const auto answer = h.call("player_set_automix", R"({"enabled":true})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0U) << answer.json;
    // The flag is set only after the write has succeeded, so the engine does not run with a switch
    // the profile failed to keep.
    EXPECT_FALSE(shared().automix.load());
}

}  // namespace
}  // namespace larkspin
