/*
 * Pins the output records and tables that other code reads by exact text or number. Probe answers
 * and device views are compared as whole JSON strings, so key order counts. Sample formats are
 * checked by code, and device lists by which entries are marked default. The rebuild delays are
 * followed through a shared streak counter, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "core/audio/output/device_list.hpp"
#include "core/audio/output/device_marks.hpp"
#include "core/audio/output/device_probe.hpp"
#include "core/audio/output/rebuild_delay.hpp"
#include "core/audio/output/sample_format.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::output {
namespace {

TEST(OutputRecords, ProbeAnswerKeysInOrder)
{
    DeviceProbe p;
    p.source = ProbeSource::AlsaHardware;
    p.formats = {{"F32", 32, true, {48000}}, {"S16_LE", 16, false, {44100, 48000}}};
    p.sample_rates = {44100, 48000};
    p.max_channels = 2;
    // Fields without a value are written as null, not left out.
    EXPECT_EQ(wire::to_json(p),
              R"({"device_id":null,"source":"alsa-hardware","formats":[{"label":"F32","bits":32,"float":true,"sample_rates":[48000]},)"
              R"({"label":"S16_LE","bits":16,"float":false,"sample_rates":[44100,48000]}],"sample_rates":[44100,48000],)"
              R"("max_channels":2,"min_period_frames":null,"unavailable_reason":null})");
    // An unavailable probe keeps the device name and the reason, with empty lists and zero
    // channels.
    EXPECT_EQ(wire::to_json(unavailable_probe("Speakers", "audio error: gone")),
              R"({"device_id":"Speakers","source":"unavailable","formats":[],"sample_rates":[],"max_channels":0,)"
              R"("min_period_frames":null,"unavailable_reason":"audio error: gone"})");
}

TEST(OutputRecords, SampleFormatNamesFollowTheirCodes)
{
    const char* names[] = {"\"unknown\"", "\"f32\"", "\"s32\"", "\"s24\"", "\"s24-in-32\"", "\"s16\"", "\"u16\"", "\"dop\""};
    for (std::uint8_t code = 0; code < 8; ++code)
        EXPECT_EQ(wire::to_json(sample_format_from_code(code)), names[code]);
    // A code outside the table falls back to Unknown.
    EXPECT_EQ(sample_format_from_code(200), OutputSampleFormat::Unknown);
}

TEST(OutputRecords, SampleFormatLogTextsFollowTheirCodes)
{
    const char* names[] = {"Unknown", "F32", "S32", "S24", "S24In32", "S16", "U16", "Dop"};
    for (std::uint8_t code = 0; code < 8; ++code)
        EXPECT_EQ(sample_format_log_text(sample_format_from_code(code)), names[code]);
}

TEST(OutputRecords, DeviceListMarksEveryDefaultNamesake)
{
    // The nameless entry is dropped, so four inputs give three devices. The default is matched by
    // name, which cannot tell the two Bs apart, so both are marked.
    const auto list = make_device_list({std::string("A"), std::nullopt, std::string("B"), std::string("B")}, std::string("B"));
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0], (OutputDeviceInfo{"A", "A", false}));
    EXPECT_TRUE(list[1].is_default);
    EXPECT_TRUE(list[2].is_default);
    for (const auto& d : make_device_list({std::string("A")}, std::nullopt))
        EXPECT_FALSE(d.is_default);
}

TEST(OutputRecords, StuckOutputBackOff)
{
    using std::chrono::seconds;
    // The delay starts at 3 seconds and doubles with the streak up to 60: a streak of 6 would give
    // 96 and is cut.
    const int firsts[] = {0, 3, 6, 12, 24, 48, 60, 60};
    for (std::uint32_t s = 0; s < 8; ++s)
        EXPECT_EQ(first_rebuild_delay(s), seconds(firsts[s])) << s;
    EXPECT_EQ(next_rebuild_delay(seconds(0)), seconds(3));
    EXPECT_EQ(next_rebuild_delay(seconds(48)), seconds(60));
    // The streak outlives each call, so it is set here first. Taking it returns the old value and
    // stores one more, 4 then 5; after a long enough run it returns 0 and stores 1.
    rebuild_streak() = 4;
    EXPECT_EQ(take_rebuild_streak(seconds(2)), 4U);
    EXPECT_EQ(rebuild_streak().load(), 5U);
    EXPECT_EQ(take_rebuild_streak(seconds(10)), 0U);  // a settled stream starts again
    EXPECT_EQ(rebuild_streak().load(), 1U);
    note_output_stopped(seconds(11));
    EXPECT_EQ(rebuild_streak().load(), 0U);
}

TEST(OutputRecords, DeviceViewWritesItsFlagsInOrder)
{
    // The flags are given by position: default, active, pinned, present. A pinned device can be
    // listed while absent.
    const std::vector<OutputDeviceView> devices = {{"hw:1", "USB DAC", false, true, true, false}};
    EXPECT_EQ(wire::to_json(devices),
              R"([{"id":"hw:1","name":"USB DAC","is_default":false,"is_active":true,"is_pinned":true,"is_present":false}])");
}

}  // namespace
}  // namespace larkspin::output
