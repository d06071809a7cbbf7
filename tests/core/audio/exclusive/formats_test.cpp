/*
 * Checks the steps that come before a stream is opened: building a wave format, choosing channel
 * masks, listing layout candidates, selecting a device and probing a shape. It also checks how a
 * failure is turned into a refusal kind and then into a fallback code. Most of it compares tables
 * of inputs with expected results, using FakeSystem where a device is needed. A FakeSystem must be
 * filled before a device is taken from it and must outlive that device, since the fakes refer to
 * its entries and its log.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "core/audio/exclusive/channels.hpp"
#include "core/audio/exclusive/layouts.hpp"
#include "core/audio/exclusive/negotiate.hpp"
#include "core/audio/exclusive/refusal.hpp"
#include "core/audio/exclusive/session.hpp"
#include "core/audio/exclusive/wave_format.hpp"
#include "fake_device.hpp"
#include "support/log_capture.hpp"

namespace larkspin::exclusive {
namespace {

using testing::FakeCaps;
using testing::FakeSystem;

TEST(ExclusiveFormats, WaveFormatFieldsAndBytes) {
    const WaveFormat s24 = session::wave_format(ExclusiveSampleFormat::S24_4LE, 44100, 2);
    // Block align is container bytes times channels, 4 × 2 = 8, and the byte rate is 44100 × 8 =
    // 352800. The container size and the valid bits are separate fields, 32 and 24 here.
    EXPECT_EQ(s24.block_align, 8);
    EXPECT_EQ(s24.avg_bytes_per_sec, 352800u);
    EXPECT_EQ(s24.bits_per_sample, 32);
    EXPECT_EQ(s24.valid_bits, 24);
    EXPECT_EQ(s24.channel_mask, 0x3u);
    EXPECT_EQ(s24.sub_format, SubFormat::Pcm);

    const WaveFormat f32 = session::wave_format(ExclusiveSampleFormat::F32, 48000, 6);
    EXPECT_EQ(f32.block_align, 24);
    EXPECT_EQ(f32.channel_mask, 0x3Fu);
    EXPECT_EQ(f32.sub_format, SubFormat::IeeeFloat);
    const auto bytes = to_bytes(f32);
    // The first two bytes are the extensible tag 0xFFFE in little-endian order. Byte 16 starts the
    // size of the extension, 22 bytes after the 18-byte base, which gives 40 bytes in all; byte 39
    // is therefore the last one of the sub-format GUID.
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[16], 22);
    EXPECT_EQ(bytes[24], 3);  // IEEE float sub-format
    EXPECT_EQ(bytes[39], 0x71);
}

TEST(ExclusiveFormats, SpeakerMaskPerChannelCount) {
    // Up to 18 channels each mask has as many bits set as there are channels. The speaker bits run
    // out after 18, so 19 channels give 0, which assigns no positions. The masks are not simply
    // the lowest n bits: four channels give 0x33, not 0xF.
    const std::pair<unsigned, std::uint32_t> cases[] = {{1, 0x4},   {2, 0x3},   {3, 0x7},   {4, 0x33},
                                                        {5, 0x37},  {6, 0x3F},  {7, 0x13F}, {8, 0x63F},
                                                        {9, 0x1FF}, {18, 0x3FFFF}, {19, 0}};
    for (auto [n, mask] : cases) EXPECT_EQ(channels::speaker_mask(n), mask) << n;
    // The layout code is a different encoding from the speaker mask: stereo goes in as 0x3 and
    // comes out as 0x21.
    EXPECT_EQ(channels::mask_of_layout(channels::layout_from_mask(0x3, 2)), 0x21u);
    // A mask that does not match the count falls back to the default layout.
    EXPECT_EQ(channels::layout_from_mask(0x7, 2), channels::default_layout(2));
    EXPECT_EQ(channels::layout_from_mask(0x1, 1), std::vector<channels::Position>{3});
}

TEST(ExclusiveFormats, CandidatesFromEndpointAndMix) {
    struct Case {
        std::optional<DeviceFormat> endpoint, mix;
        std::vector<LayoutCandidate> want;
    };
    // The order is endpoint, mix, then a stereo entry at the first candidate's rate. In the first
    // row 48000/2 is already listed, yet 96000/2 is still added because the rate differs. In the
    // third row the mix repeats the endpoint, so one entry is left and it keeps the endpoint
    // label. With neither format known, no rate is invented and the list is empty.
    const Case cases[] = {
        {DeviceFormat{96000, 8}, DeviceFormat{48000, 2},
         {{96000, 8, "endpoint"}, {48000, 2, "mix"}, {96000, 2, "stereo"}}},
        {std::nullopt, DeviceFormat{44100, 6}, {{44100, 6, "mix"}, {44100, 2, "stereo"}}},
        {DeviceFormat{48000, 2}, DeviceFormat{48000, 2}, {{48000, 2, "endpoint"}}},
        {std::nullopt, std::nullopt, {}},
    };
    auto& logs = test::LogCapture::instance();
    constexpr std::string_view kNoEndpoint = "debug larkspin_lib::audio::wasapi_exclusive::layouts: wasapi exclusive: "
                                             "endpoint device format unavailable, falling back to mix format";
    constexpr std::string_view kNoMix =
        "debug larkspin_lib::audio::wasapi_exclusive::layouts: wasapi exclusive: mix format unavailable";
    for (const auto& c : cases) {
        FakeSystem sys;
        sys.devices.push_back(testing::caps_with(c.endpoint, c.mix));
        auto device = session::select_device(sys.factory(), std::nullopt);
        ASSERT_TRUE(device);
        // The counts are taken after the device is selected and compared as differences, so lines
        // captured from earlier rows or tests do not matter.
        const std::size_t no_endpoint = logs.count(kNoEndpoint);
        const std::size_t no_mix = logs.count(kNoMix);
        EXPECT_EQ(layouts::candidates(**device), c.want);
        // Each missing format must be logged exactly once, and one that is present not at all.
        EXPECT_EQ(logs.count(kNoEndpoint) - no_endpoint, c.endpoint ? 0U : 1U);
        EXPECT_EQ(logs.count(kNoMix) - no_mix, c.mix ? 0U : 1U);
    }
    const std::vector<LayoutCandidate> two = {{48000, 2, "endpoint"}, {48000, 6, "mix"}};
    // Both candidates already run at the source rate, so the result has two entries and not four;
    // they keep their channel counts and order but take the source-rate label.
    EXPECT_EQ(layouts::with_source_rate(two, 48000),
              (std::vector<LayoutCandidate>{{48000, 2, "source-rate"}, {48000, 6, "source-rate"}}));
}

TEST(ExclusiveFormats, SelectDeviceByExactNameElseDefault) {
    FakeSystem sys;
    sys.devices.push_back(testing::caps_with(std::nullopt, std::nullopt, "Speakers"));
    sys.devices.push_back(testing::caps_with(std::nullopt, std::nullopt, "USB DAC"));
    // The name match is case-sensitive: "usb dac" does not find "USB DAC" and opens the default,
    // which in the fake is the first device.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "Speakers"}, {"", "Speakers"}, {"USB DAC", "USB DAC"}, {"usb dac", "Speakers"}};
    auto& logs = test::LogCapture::instance();
    constexpr std::string_view kFellBack = "warning larkspin_lib::audio::wasapi_exclusive::session: wasapi exclusive: "
                                           "requested device not found, falling back to default";
    for (const auto& [asked, opened] : cases) {
        const std::size_t before = logs.count(kFellBack);
        auto device = session::select_device(sys.factory(), asked);
        ASSERT_TRUE(device);
        EXPECT_EQ(*(*device)->friendly_name(), opened);
        // Only a named device that is not there is a fall-back worth a warning.
        EXPECT_EQ(logs.count(kFellBack) - before, asked == "usb dac" ? 1U : 0U) << asked.value_or("none");
    }
    auto broken = session::select_device(
        []() -> tl::expected<std::unique_ptr<DeviceSystem>, DeviceError> {
            return tl::unexpected(DeviceError{"no (0x80004005)", ExclusiveRefusal::Unknown});
        },
        std::nullopt);
    ASSERT_FALSE(broken);
    // A failure to create the device system is passed on with the failing step put in front of the
    // device's own text.
    EXPECT_EQ(broken.error().text, "DeviceEnumerator::new: no (0x80004005)");
}

TEST(ExclusiveFormats, ProbeFallsBackToPlainForm) {
    FakeSystem sys;
    FakeCaps caps;
    // Accepts the plain PCM tag alone, so the extensible form that wave_format builds is refused
    // and the probe has to go on to its fallback.
    caps.probe = [](const WaveFormat& w) -> std::optional<DeviceError> {
        if (w.format_tag == kFormatTagPcm) return std::nullopt;
        return DeviceError{"refused", ExclusiveRefusal::Format};
    };
    sys.devices.push_back(caps);
    auto device = session::select_device(sys.factory(), std::nullopt);
    auto client = (*device)->activate();
    auto accepted = session::probe_support(**client, session::wave_format(ExclusiveSampleFormat::S16_LE, 48000, 2));
    ASSERT_TRUE(accepted);
    // The probe returns the form the device accepted, not the one asked for, so that the caller
    // can open that form. The plain form has no extension, hence a cb_size of 0.
    EXPECT_EQ(accepted->format_tag, kFormatTagPcm);
    EXPECT_EQ(accepted->cb_size, 0);
    // 24 valid bits in a 32-bit container has no plain form: only masks are varied.
    sys.log.probes.clear();
    // Dropping to the plain form would lose the 24-in-32 distinction, so the probe gives up after
    // its mask variants.
    EXPECT_FALSE(session::probe_support(**client, session::wave_format(ExclusiveSampleFormat::S24_4LE, 48000, 2)));
    EXPECT_EQ(sys.log.probes.size(), 2u);  // as built, then mask 0
}

// The reason is the kind the failing step gave the error, never read from its text.
TEST(ExclusiveRefusalReason, DecidedByTheKindTheStepGave) {
    FakeSystem sys;
    sys.devices.push_back(FakeCaps{});  // reports no shape at all
    auto device = session::select_device(sys.factory(), std::nullopt);
    ASSERT_TRUE(device);
    // The error is kept for the table below, where a plan without candidates must count as a
    // format refusal.
    auto no_candidates = plan_attempts(**device, std::nullopt);
    ASSERT_FALSE(no_candidates);

    struct Case {
        ExclusiveError error;
        std::string text;
        ExclusiveRefusal want;
    };
    // ExclusiveError::device joins the step and the device's text and keeps the kind it was given.
    // probe_rejection differs in one way: an Unknown kind becomes Format, while Busy stays Busy.
    // An error made by audio() counts as Unknown. The later rows pair a kind with text that
    // suggests another one, so a search through the text would give the wrong answer.
    const Case cases[] = {
        {ExclusiveError::device("initialize_client F32 exclusive: ", {"in use (0x8889000a)", ExclusiveRefusal::Busy}),
         "initialize_client F32 exclusive: in use (0x8889000a)", ExclusiveRefusal::Busy},
        {ExclusiveError::device("get IAudioClient (F32): ", DeviceError{"not allowed (0x8889000E)", ExclusiveRefusal::NotAllowed}),
         "get IAudioClient (F32): not allowed (0x8889000E)", ExclusiveRefusal::NotAllowed},
        {ExclusiveError::device("initialize_client S16_LE exclusive: ", DeviceError{"bad (0x88890008)", ExclusiveRefusal::Format}),
         "initialize_client S16_LE exclusive: bad (0x88890008)", ExclusiveRefusal::Format},
        {probe_rejection(ExclusiveSampleFormat::F32, {"x", ExclusiveRefusal::Unknown}),
         "is_supported rejected F32 in exclusive mode: x", ExclusiveRefusal::Format},
        {probe_rejection(ExclusiveSampleFormat::F32, DeviceError{"in use (0x8889000A)", ExclusiveRefusal::Busy}),
         "is_supported rejected F32 in exclusive mode: in use (0x8889000A)", ExclusiveRefusal::Busy},
        {no_candidates.error(), "wasapi exclusive: device reported no usable sample rate / channel layout",
         ExclusiveRefusal::Format},
        {ExclusiveError::device("start_stream: ", DeviceError{"broken (0x80004005)", ExclusiveRefusal::Unknown}),
         "start_stream: broken (0x80004005)", ExclusiveRefusal::Unknown},
        {ExclusiveError::refused(ExclusiveRefusal::NotAllowed, "8889000A"), "8889000A", ExclusiveRefusal::NotAllowed},
        // Words that name a code or a step are not that kind.
        {ExclusiveError::device("start_stream: ", {"in use (0x8889000A)", ExclusiveRefusal::Unknown}),
         "start_stream: in use (0x8889000A)", ExclusiveRefusal::Unknown},
        {ExclusiveError::device("initialize_client F32 exclusive: ",
                                {"bad (0x88890008) after in use (0x8889000A)", ExclusiveRefusal::Format}),
         "initialize_client F32 exclusive: bad (0x88890008) after in use (0x8889000A)", ExclusiveRefusal::Format},
        {probe_rejection(ExclusiveSampleFormat::S16_LE, {"not allowed (0x8889000E)", ExclusiveRefusal::Format}),
         "is_supported rejected S16_LE in exclusive mode: not allowed (0x8889000E)", ExclusiveRefusal::Format},
        {ExclusiveError::device("default render device: ", DeviceError{"no usable sample rate (0x80070490)", ExclusiveRefusal::Unknown}),
         "default render device: no usable sample rate (0x80070490)", ExclusiveRefusal::Unknown},
        {ExclusiveError::audio("spawn wasapi exclusive thread: is_supported rejected (0x8889000E)"),
         "spawn wasapi exclusive thread: is_supported rejected (0x8889000E)", ExclusiveRefusal::Unknown},
        {ExclusiveError::refused(ExclusiveRefusal::Busy, "not allowed (0x8889000E)"), "not allowed (0x8889000E)",
         ExclusiveRefusal::Busy},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text, c.text);
        EXPECT_EQ(refusal_reason(c.error), c.want) << c.text;
    }
    // The "audio error: " prefix is added by display() and is not part of the stored text.
    EXPECT_EQ(ExclusiveError::audio("x").display(), "audio error: x");
}

TEST(ExclusiveRefusalReason, FallbackCodeAndNotice) {
    // The code follows the refusal kind, so an audio() error gets the code for Unknown, 4, and
    // Busy gets 1.
    EXPECT_EQ(fallback_code(ExclusiveError::refused(ExclusiveRefusal::Busy, "x")), 1);
    EXPECT_EQ(fallback_code(ExclusiveError::audio("x")), 4);
    EXPECT_EQ(fallback_notice_code(ExclusiveRefusal::Busy, false), "exclusive-refused-busy");
    EXPECT_EQ(fallback_notice_code(ExclusiveRefusal::NotAllowed, false), "exclusive-refused-not-allowed");
    EXPECT_EQ(fallback_notice_code(ExclusiveRefusal::Format, false), "exclusive-refused-format");
    // Unknown has no suffix of its own and gives the bare code.
    EXPECT_EQ(fallback_notice_code(ExclusiveRefusal::Unknown, false), "exclusive-refused");
    // With the DoP flag set the notice is "dop-refused", even though Busy has a code of its own
    // without the flag.
    EXPECT_EQ(fallback_notice_code(ExclusiveRefusal::Busy, true), "dop-refused");
}

}  // namespace
}  // namespace larkspin::exclusive
