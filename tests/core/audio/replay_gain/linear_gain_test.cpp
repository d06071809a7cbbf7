/*
 * Runs linear_gain over a table of tag values, settings and a track preference, and compares the
 * returned amplitude factor with an expected one. The rows follow the value through its stages:
 * choosing track or album gain, falling back when it is absent or not finite, adding the pre-amp,
 * clamping, then capping by the peak. Expected factors are written in decibels through db(), so a
 * row can be checked by adding numbers.
 */
#include "core/audio/replay_gain/linear_gain.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/decibels.hpp"

namespace rg = larkspin::replay_gain;
using rg::ReplayGainMode;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using larkspin::test::db;

// prefer_track decides only in automatic mode. The plain track and album rows pass the opposite
// preference, which shows that a fixed mode overrides it.
struct Case {
    std::string name;
    rg::ReplayGainValues values;
    rg::ReplayGainSettings settings;
    bool prefer_track;
    float expected;
};

// Replay gain is always switched on here, so the disabled row has to spell out its settings.
rg::ReplayGainSettings on(ReplayGainMode mode, double preamp = 0.0, double fallback = 0.0, bool clip = true) {
    return {preamp, fallback, mode, true, clip};
}

// The peaks 0.5 and 0.8 would allow boosts of about 6.02 and 1.94 dB, so they never limit these
// cuts, even with the 2 dB pre-amp.
const rg::ReplayGainValues kTagged{-6.0, 0.5, -8.0, 0.8, false};

}  // namespace

TEST(LinearGain, ChoosesGainPeakAndLimitsByTable) {
    // A 10 dB gain is a factor of about 3.16. With a peak of 0.5 the cap is 1 / 0.5 = 2, which
    // brings the loudest sample to exactly full scale. An untrusted peak can only lower that
    // limit: 0.5 then allows no boost at all, while 2.0 still forces the factor down to 0.5.
    const Case cases[] = {
        {"disabled", kTagged, {3.0, -4.0, ReplayGainMode::Track, false, true}, true, 1.0F},
        {"track mode", kTagged, on(ReplayGainMode::Track), false, db(-6.0)},
        {"album mode", kTagged, on(ReplayGainMode::Album), true, db(-8.0)},
        {"automatic prefers track", kTagged, on(ReplayGainMode::Automatic), true, db(-6.0)},
        {"automatic prefers album", kTagged, on(ReplayGainMode::Automatic), false, db(-8.0)},
        {"album mode without album gain takes the track gain",
         {-6.0, 0.5, std::nullopt, 0.8, false}, on(ReplayGainMode::Album), true, db(-6.0)},
        {"non-finite album gain falls back to the track gain",
         {-6.0, 0.5, kNan, 0.8, false}, on(ReplayGainMode::Album), true, db(-6.0)},
        {"untagged track takes the fallback", {}, on(ReplayGainMode::Track, 0.0, -4.0), true, db(-4.0)},
        {"infinite track gain takes the fallback", {kInf, std::nullopt, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track, 0.0, -3.0), true, db(-3.0)},
        {"pre-amp is added", kTagged, on(ReplayGainMode::Track, 2.0), true, db(-4.0)},
        {"total clamps at +12 dB", {20.0, std::nullopt, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track), true, db(12.0)},
        {"total clamps at -30 dB", {-50.0, 1.0, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track), true, db(-30.0)},
        // Peak 0.5 allows at most +6.02 dB.
        {"boost capped by the track peak", {10.0, 0.5, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track), true, db(-20.0 * std::log10(0.5))},
        {"cap off without clipping prevention", {10.0, 0.5, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track, 0.0, 0.0, false), true, db(10.0)},
        {"untrusted peak allows no boost", {10.0, 0.5, std::nullopt, std::nullopt, true},
         on(ReplayGainMode::Track), true, 1.0F},
        {"untrusted peak leaves a cut alone", {-5.0, 0.5, std::nullopt, std::nullopt, true},
         on(ReplayGainMode::Track), true, db(-5.0)},
        {"untrusted peak above 1 caps below 0 dB", {3.0, 2.0, std::nullopt, std::nullopt, true},
         on(ReplayGainMode::Track), true, db(-20.0 * std::log10(2.0))},
        {"album gain capped by the album peak", {0.0, 0.9, 10.0, 0.5, false},
         on(ReplayGainMode::Album), true, db(-20.0 * std::log10(0.5))},
        {"album gain without album peak uses the track peak", {0.0, 0.5, 10.0, std::nullopt, false},
         on(ReplayGainMode::Album), true, db(-20.0 * std::log10(0.5))},
        {"zero peak sets no cap", {10.0, 0.0, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track), true, db(10.0)},
        {"non-finite peak sets no cap", {10.0, kInf, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track), true, db(10.0)},
        {"total of exactly 0 dB", {-2.0, std::nullopt, std::nullopt, std::nullopt, false},
         on(ReplayGainMode::Track, 2.0), true, 1.0F},
        {"non-finite pre-amp gives unity", kTagged, on(ReplayGainMode::Track, kNan), true, 1.0F},
    };
    // A NaN result never compares equal, so the rows with non-finite input also prove that the
    // factor stays a number.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(rg::linear_gain(c.values, c.settings, c.prefer_track), c.expected) << c.name;
    }
}
