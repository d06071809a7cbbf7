// The decoder's request for an output that fits its next stream: DoP where the
// device takes it, a plain output where it does not, the source rate on an
// exclusive output, and the open output left alone when it already fits. The
// decoder installs the producer it gets back, so nothing is sent to it.
#include <gtest/gtest.h>

#include "switch_rig.hpp"

namespace larkspin::output {
namespace {

using test::Log;
using test::Rig;

StreamFormat dop(std::uint32_t rate, std::uint16_t channels = 2) { return StreamFormat{channels, rate, true}; }
StreamFormat rate(std::uint32_t hz) { return StreamFormat{std::nullopt, hz, false}; }

// One request and what it should do to the output.
struct Step {
    const char* what;
    std::optional<StreamFormat> request;
    Log devices;  // the device log of this step alone
    bool new_producer;
    bool dop_engaged;
};

void run_steps(Rig& r, std::initializer_list<Step> steps) {
    for (const auto& step : steps) {
        r.sys.log.clear();
        auto request = step.request;
        auto outcome = r.slot->switch_for_stream(request);
        ASSERT_TRUE(outcome) << step.what << ": " << outcome.error().to_string();
        EXPECT_EQ(r.sys.log, step.devices) << step.what;
        EXPECT_EQ(outcome->producer.has_value(), step.new_producer) << step.what;
        EXPECT_EQ(outcome->dop_engaged, step.dop_engaged) << step.what;
        EXPECT_EQ(r.slot->dop_engaged(), step.dop_engaged) << step.what;
    }
}

TEST(StreamSwitch, DsdGoesOutAsDopOnTheOpenTargetAndPcmLeavesItBehind) {
    Rig r;
    r.playing_on(std::string("B"), true);  // the default is A: the switch keeps the device asked for
    run_steps(r, {
        {"DSD64", dop(176'400), {"close B", "open B exclusive dop 176400/2"}, true, true},
        {"the next DSD64 track", dop(176'400), {}, false, true},
        {"DSD128", dop(352'800), {"close B", "open B exclusive dop 352800/2"}, true, true},
        {"DSD128 in 5.1", dop(352'800, 6), {"close B", "open B exclusive dop 352800/6"}, true, true},
        {"a PCM track", std::nullopt, {"close B", "open B exclusive"}, true, false},
        {"another PCM track", std::nullopt, {}, false, false},
    });
    EXPECT_EQ(r.announced, (Log{"176400 dop-asked", "352800 dop-asked", "352800 dop-asked", "none"}));
    EXPECT_TRUE(r.slot->exclusive_engaged.load());
}

TEST(StreamSwitch, WithoutExclusiveOutputADopRequestBecomesPlainPcmOnTheOutputThatPlays) {
    Rig r;
    r.playing_on(std::string("A"), false);
    std::optional<StreamFormat> request = dop(176'400);
    auto outcome = r.slot->switch_for_stream(request);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(request.has_value());  // the caller's record is cleared too
    EXPECT_FALSE(outcome->producer);
    EXPECT_FALSE(outcome->dop_engaged);
    EXPECT_EQ(r.sys.log, Log{});
}

TEST(StreamSwitch, ADeviceThatRefusesDopGetsAPlainOutputAndTheRefusalIsAnnounced) {
    Rig r;
    r.sys.takes_dop.clear();
    r.playing_on(std::string("A"), true);
    run_steps(r, {
        {"DSD64", dop(176'400), {"close A", "refuse dop A", "open A exclusive"}, true, false},
        // Tried again for the next DSD track: the device may take it by then.
        {"the next DSD64 track", dop(176'400), {"close A", "refuse dop A", "open A exclusive"}, true, false},
    });
    // Announced with the DoP request, so the engine posts "dop-refused".
    EXPECT_EQ(r.announced, (Log{"176400 dop-asked", "176400 dop-asked"}));
}

TEST(StreamSwitch, TheSourceRateReopensOnlyWhenItDiffersFromTheLastStreamRate) {
    Rig r;
    r.playing_on(std::string("A"), true);
    run_steps(r, {
        {"96 kHz", rate(96'000), {"close A", "open A exclusive 96000"}, true, false},
        {"96 kHz again", rate(96'000), {}, false, false},
        {"no format", std::nullopt, {}, false, false},
        {"44.1 kHz", rate(44'100), {"close A", "open A exclusive 44100"}, true, false},
    });
    // A switch of the user's or the engine's opens without a stream format and
    // forgets the rate, so the same request opens again.
    ASSERT_TRUE(r.slot->force_rebuild_output(RebuildTarget::current(), true, true));
    EXPECT_EQ(r.slot->stream_rate.load(), 0U);
    run_steps(r, {{"44.1 kHz after the rebuild", rate(44'100), {"close A", "open A exclusive 44100"}, true, false}});
}

TEST(StreamSwitch, AFailedOpenLeavesTheSlotEmptyAndTheNextRequestOpensAgain) {
    Rig r;
    r.playing_on(std::string("A"), true);
    r.sys.unplugged = {"A"};
    std::optional<StreamFormat> request = dop(176'400);
    auto failed = r.slot->switch_for_stream(request);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "audio error: cannot open A");
    EXPECT_EQ(r.sys.log, (Log{"close A", "refuse A", "refuse A", "mode-changed"}));
    EXPECT_FALSE(r.slot->has_output());
    EXPECT_FALSE(r.slot->exclusive_engaged.load());

    // With no output open the request always opens.
    r.sys.unplugged.clear();
    run_steps(r, {{"PCM once A is back", std::nullopt, {"open A exclusive"}, true, false}});
}

}  // namespace
}  // namespace larkspin::output
