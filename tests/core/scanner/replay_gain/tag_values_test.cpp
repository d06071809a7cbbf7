/*
 * Checks the ReplayGain value parsers on plain texts, then the function that picks among a tag's
 * items. The parsers turn one text into a number or nothing, and read_tag_values applies the same
 * limits while choosing between ReplayGain and R128 for each scope. Tables of cases drive the
 * tests, and a failing case prints its text or label.
 */
#include "core/scanner/replay_gain/tag_values.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scanner/tag_items.hpp"

namespace larkspin::scanner::replay_gain {
namespace {

using F = ItemField;
using test::binary_item;
using test::own_item;
using test::tag_of;
using test::text_item;
using Opt = std::optional<double>;

// The unit is optional, in upper or lower case, with or without a space, and surrounding blanks
// are ignored, including a no-break space. Both ends of the range from -60 to 60 are accepted. A
// repeated unit, a double sign or any other trailing word rejects the whole text.
TEST(ParseDb, GainTexts) {
    const std::vector<std::pair<std::string, Opt>> cases = {
        {"+3.20 dB", 3.2},  {"-6.5 dB", -6.5}, {"-6.5dB", -6.5},  {"6.5 db", 6.5},    {"6.5 DB", 6.5},
        {" \u00A0-6.5 dB\t", -6.5},            {"60", 60.0},      {"-60 dB", -60.0},  {"-61 dB", std::nullopt},
        {"6.5 decibel", std::nullopt},         {"dB", std::nullopt}, {"", std::nullopt}, {"1e1", 10.0},
        {"nan", std::nullopt},                 {"inf", std::nullopt}, {"+-3", std::nullopt}, {"3 dB dB", std::nullopt},
    };
    for (const auto& [text, gain] : cases) EXPECT_EQ(parse_db(text), gain) << text;
}

// The result is the number divided by 256, plus 5: " 512 " gives 2 + 5 = 7. The range limit
// applies after the shift, so 14080 gives exactly 60 and passes, while 14081 is just above it.
// Fractions are refused.
TEST(ParseR128Gain, QuarterDecibelUnitsOnTheReplayGainScale) {
    const std::vector<std::pair<std::string, Opt>> cases = {
        {"0", 5.0},          {"-2560", -5.0},        {"+256", 6.0},           {"14080", 60.0},
        {"14081", std::nullopt}, {"1.5", std::nullopt}, {"", std::nullopt},   {"-", std::nullopt},
        {"-16640", -60.0},   {"99999999999", std::nullopt}, {" 512 ", 7.0},   {"+-1", std::nullopt},
    };
    for (const auto& [text, gain] : cases) EXPECT_EQ(parse_r128_gain(text), gain) << text;
}

// Zero is excluded but 4 is included. A peak above 1 is valid, as 1.05 shows.
TEST(ParsePeak, AboveZeroUpToFour) {
    const std::vector<std::pair<std::string, Opt>> cases = {
        {"1.05", 1.05}, {"4", 4.0}, {"0.988", 0.988}, {"0", std::nullopt}, {"-0.5", std::nullopt},
        {"4.01", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"x", std::nullopt},
    };
    for (const auto& [text, peak] : cases) EXPECT_EQ(parse_peak(text), peak) << text;
}

TEST(ReadTagValues, ReplayGainFirstThenR128PerScope) {
    struct Case {
        const char* what;
        std::vector<TagItem> items;
        ReplayGainTags expected;
    };
    // Item order doesn't decide between the two sources: R128 "0" alone would give 5, yet the
    // later "+1 dB" wins. In the binary case the first item blocks the valid "0.5" behind it, and
    // an album peak of "0" does the same, so there is no search for a later usable item. The
    // lower-case r128_album_gain shows that key case is ignored.
    const std::vector<Case> cases = {
        {"all four",
         {text_item(F::ReplayGainTrackGain, "REPLAYGAIN_TRACK_GAIN", "-6.5 dB"),
          text_item(F::ReplayGainTrackPeak, "REPLAYGAIN_TRACK_PEAK", "0.98"),
          text_item(F::ReplayGainAlbumGain, "REPLAYGAIN_ALBUM_GAIN", "-7 dB"),
          text_item(F::ReplayGainAlbumPeak, "REPLAYGAIN_ALBUM_PEAK", "1.05")},
         {-6.5, 0.98, -7.0, 1.05}},
        {"an invalid ReplayGain gain falls back to R128",
         {text_item(F::ReplayGainTrackGain, "REPLAYGAIN_TRACK_GAIN", "-61 dB"), own_item("R128_TRACK_GAIN", "-2560")},
         {-5.0, std::nullopt, std::nullopt, std::nullopt}},
        {"a valid ReplayGain gain wins over R128",
         {own_item("R128_TRACK_GAIN", "0"), text_item(F::ReplayGainTrackGain, "REPLAYGAIN_TRACK_GAIN", "+1 dB")},
         {1.0, std::nullopt, std::nullopt, std::nullopt}},
        {"Opus R128 gains alone",
         {own_item("R128_TRACK_GAIN", "-512"), own_item("r128_album_gain", "256")},
         {3.0, std::nullopt, 6.0, std::nullopt}},
        {"only the first item of a field counts, and only as text",
         {binary_item(F::ReplayGainTrackPeak, "REPLAYGAIN_TRACK_PEAK", {'1'}),
          text_item(F::ReplayGainTrackPeak, "REPLAYGAIN_TRACK_PEAK", "0.5"),
          text_item(F::ReplayGainAlbumPeak, "REPLAYGAIN_ALBUM_PEAK", "0"),
          text_item(F::ReplayGainAlbumPeak, "REPLAYGAIN_ALBUM_PEAK", "0.5")},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_tag_values(tag_of(TagKind::VorbisComments, c.items)), c.expected) << c.what;
}

}  // namespace
}  // namespace larkspin::scanner::replay_gain
