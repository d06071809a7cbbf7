/*
 * Checks how an exclusive stream is negotiated and how the output thread reports the result. The
 * first group selects a device, plans the attempts and negotiates on the test's own thread, then
 * reads the order of probes and opens from the fake's log. The second group goes through
 * start_output, where the stream is served by another thread. There the FakeSystem must outlive
 * that thread, and its unlocked log may be read only after the thread has been joined.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "core/audio/exclusive/negotiate.hpp"
#include "core/audio/exclusive/output_thread.hpp"
#include "fake_device.hpp"
#include "support/log_capture.hpp"

namespace larkspin::exclusive {
namespace {

using testing::FakeCaps;
using testing::FakeSystem;
using testing::shape;

// Refuses every shape, so a negotiation using it must walk through its whole plan.
std::optional<DeviceError> refuse(const WaveFormat&) {
    return DeviceError{"unsupported", ExclusiveRefusal::Format};
}

// Stops at the first step that fails and returns its error, so tests see one result type whichever
// step refused. The request is passed to the planning step; the device is the default one in every
// case.
tl::expected<Negotiated, ExclusiveError> run(FakeSystem& sys, const std::optional<ExclusiveRequest>& request) {
    auto device = session::select_device(sys.factory(), std::nullopt);
    if (!device) return tl::unexpected(device.error());
    auto plan = plan_attempts(**device, request);
    if (!plan) return tl::unexpected(plan.error());
    return negotiate(**device, *plan);
}

TEST(ExclusiveNegotiation, SourceRateFirstThenDeviceShapesEachWithFourFormats) {
    FakeSystem sys;
    // The mix shares the endpoint's rate but has six channels, which gives two layouts.
    sys.devices.push_back([] { auto c = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 6}); c.probe = refuse; return c; }());
    // The source rate of 44100 is one that the device did not report.
    auto result = run(sys, ExclusiveRequest{std::nullopt, 44100, false});
    ASSERT_FALSE(result);
    std::vector<std::string> want;
    // Both channel counts are tried at the source rate before the device's own rate is used: 4
    // layouts × 4 formats make 16 attempts.
    for (auto [rate, ch] : {std::pair{44100, 2}, {44100, 6}, {48000, 2}, {48000, 6}}) {
        for (auto f : kPcmFormats) want.push_back(shape(session::wave_format(f, rate, ch)));
    }
    // The first probe of each attempt is the shape as built.
    std::vector<std::string> firsts;
    for (const auto& p : sys.log.probes) {
        // The log also holds the fallback probes. Plain forms end in "p" and are skipped. Mask
        // variants give the same string, as shape() leaves the mask out, so dropping consecutive
        // repeats removes them.
        if (p.back() != 'p' && (firsts.empty() || firsts.back() != p)) firsts.push_back(p);
    }
    EXPECT_EQ(firsts, want);
    // A shape that fails its probe must not be opened.
    EXPECT_TRUE(sys.log.opens.empty());
    EXPECT_EQ(result.error().reason, ExclusiveRefusal::Format);
    // All refusals rank the same here, and the text that is kept names the S16_LE attempt.
    EXPECT_EQ(result.error().text.rfind("is_supported rejected S16_LE", 0), 0u) << result.error().text;
}

TEST(ExclusiveNegotiation, FirstAcceptedShapeWins) {
    FakeSystem sys;
    FakeCaps caps = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
    caps.probe = [](const WaveFormat& w) -> std::optional<DeviceError> {
        // This selects S24_3LE alone, because S24_4LE reports 32 container bits.
        if (w.bits_per_sample == 24) return std::nullopt;
        return DeviceError{"unsupported", ExclusiveRefusal::Format};
    };
    sys.devices.push_back(caps);
    auto result = run(sys, std::nullopt);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->format, ExclusiveSampleFormat::S24_3LE);
    // Endpoint and mix are equal, so a single candidate remains, under the endpoint label.
    EXPECT_EQ(result->candidate, (LayoutCandidate{48000, 2, "endpoint"}));
    EXPECT_EQ(result->stream.buffer_frames, 4u);
    // A single open shows that negotiation stops at the first success and tries nothing further.
    EXPECT_EQ(sys.log.opens, std::vector<std::string>{"24@48000/2/i"});
}

TEST(ExclusiveNegotiation, RefusalReasonKeepsTheHighestRank) {
    struct Case {
        const char* name;
        std::function<std::optional<DeviceError>(const WaveFormat&)> init;
        ExclusiveRefusal want;
    };
    // Busy and NotAllowed both outrank Format, whichever attempt they come from. The last row puts
    // Busy wording on a Format error and must stay Format.
    const Case cases[] = {
        {"busy early, format later",
         [](const WaveFormat& w) -> std::optional<DeviceError> {
             if (w.bits_per_sample == 32 && w.sub_format == SubFormat::IeeeFloat) {
                 return DeviceError{"in use", ExclusiveRefusal::Busy};
             }
             return DeviceError{"bad format", ExclusiveRefusal::Format};
         },
         ExclusiveRefusal::Busy},
        {"not allowed beats format",
         [](const WaveFormat& w) -> std::optional<DeviceError> {
             if (w.bits_per_sample == 16) return DeviceError{"not allowed", ExclusiveRefusal::NotAllowed};
             return DeviceError{"bad format", ExclusiveRefusal::Format};
         },
         ExclusiveRefusal::NotAllowed},
        {"unknown only",
         [](const WaveFormat&) -> std::optional<DeviceError> {
             return DeviceError{"failed", ExclusiveRefusal::Unknown};
         },
         ExclusiveRefusal::Unknown},
        {"busy only in the words",
         [](const WaveFormat&) -> std::optional<DeviceError> {
             return DeviceError{"bad format, was in use (0x8889000A)", ExclusiveRefusal::Format};
         },
         ExclusiveRefusal::Format},
    };
    for (const auto& c : cases) {
        FakeSystem sys;
        FakeCaps caps = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
        // Every probe passes, so the failures come from the opening step.
        caps.probe = [](const WaveFormat&) { return std::optional<DeviceError>(); };
        caps.init = c.init;
        sys.devices.push_back(caps);
        auto result = run(sys, std::nullopt);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().reason, c.want) << c.name;
        // Endpoint and mix give one layout, and 1 layout × 4 formats make 4 opens. The form that
        // passed the probe is the one requested, so there is no second try with another form.
        EXPECT_EQ(sys.log.opens.size(), 4u) << c.name;  // every planned attempt is made
        // The text names the S16_LE attempt even in the first row, where Busy came from the F32
        // one. Text and reason therefore need not come from the same attempt.
        EXPECT_NE(result.error().text.find("initialize_client S16_LE exclusive: "), std::string::npos) << c.name;
    }
}

TEST(ExclusiveNegotiation, ProbeAcceptedShapeRetriedAsRequested) {
    FakeSystem sys;
    FakeCaps caps = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
    // Only the plain form passes the probe, and neither form opens.
    caps.probe = [](const WaveFormat& w) -> std::optional<DeviceError> {
        if (w.format_tag != kFormatTagExtensible) return std::nullopt;
        return DeviceError{"unsupported", ExclusiveRefusal::Format};
    };
    caps.init = [](const WaveFormat& w) -> std::optional<DeviceError> {
        // The two forms fail with different text and kinds, so the combined message shows which
        // failure belongs to which form.
        return w.format_tag == kFormatTagExtensible ? DeviceError{"ext refused (0x88890008)", ExclusiveRefusal::Format}
                                                    : DeviceError{"plain refused (0x80004005)", ExclusiveRefusal::Unknown};
    };
    sys.devices.push_back(caps);
    auto result = run(sys, std::nullopt);
    ASSERT_FALSE(result);
    // The accepted plain form is opened first, then the extensible form as first requested; both
    // failures are kept in that order.
    EXPECT_EQ(result.error().text,
              "S16_LE refused in both shapes \u2014 probe-accepted: initialize_client S16_LE exclusive: plain refused "
              "(0x80004005); as requested: initialize_client S16_LE exclusive: ext refused (0x88890008)");
    // The plain form's Unknown does not displace the Format refusal.
    EXPECT_EQ(result.error().reason, ExclusiveRefusal::Format);
}

TEST(ExclusiveNegotiation, NoCandidatesIsAFormatRefusal) {
    FakeSystem sys;
    sys.devices.push_back(FakeCaps{});
    // A requested rate alone is not enough to plan with: the channel counts come from the device's
    // candidates, and there are none.
    auto result = run(sys, ExclusiveRequest{std::nullopt, 44100, false});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "wasapi exclusive: device reported no usable sample rate / channel layout");
    EXPECT_EQ(refusal_reason(result.error()), ExclusiveRefusal::Format);
}

// The callback shares ownership of this, and the lock guards the format between the publishing
// side and the test.
struct Published {
    std::mutex lock;
    std::optional<OpenedFormat> format;
};

TEST(ExclusiveOutputThread, DopOpensWith24BitContainersOnly) {
    FakeSystem sys;
    FakeCaps caps;  // no endpoint or mix: DSD over PCM does not ask for them
    caps.probe = [](const WaveFormat& w) -> std::optional<DeviceError> {
        // Only the 32-bit container at the requested rate and in stereo is accepted, so the 3-byte
        // container has to be tried and refused first.
        if (w.bits_per_sample == 32 && w.sample_rate == 176400 && w.channels == 2) return std::nullopt;
        return DeviceError{"unsupported", ExclusiveRefusal::Format};
    };
    sys.devices.push_back(caps);
    auto feed = std::make_shared<testing::TableFeed>();
    auto published = std::make_shared<Published>();
    ExclusiveOutputOptions opt;
    opt.devices = sys.factory();
    opt.feed = feed;
    opt.publish_format = [published](const OpenedFormat& f) {
        std::lock_guard g(published->lock);
        published->format = f;
    };
    // DoP carries 16 DSD bits per sample, so a DSD stream of 2,822,400 bits per second needs
    // 2,822,400 / 16 = 176,400 frames per second.
    opt.request = ExclusiveRequest{std::nullopt, 176400, true};
    auto output = start_output(std::move(opt));
    ASSERT_TRUE(output) << output.error().text;
    EXPECT_EQ(output->opened_device(), "Speakers");
    EXPECT_TRUE(output->dop());
    EXPECT_EQ(output->dop_channels(), 2);
    // The fake's waits return at once, so the loop keeps writing until it is stopped. Joining here
    // also makes the probe log below readable without a lock.
    output->stop_and_join();
    std::lock_guard g(published->lock);
    ASSERT_TRUE(published->format);
    EXPECT_EQ(published->format->sample_kind, 7);
    EXPECT_EQ(published->format->sample_rate, 176400u);
    // Stereo is published as the layout code 0x21, not as the speaker mask 0x3.
    EXPECT_EQ(published->format->layout_code, 0x21u);
    std::vector<std::string> firsts;
    for (const auto& p : sys.log.probes) {
        // Grouping by the first two characters, the container bits, folds the mask and plain
        // variants of one format into a single entry.
        if (firsts.empty() || firsts.back().substr(0, 2) != p.substr(0, 2)) firsts.push_back(p);
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"24@176400/2/i", "32@176400/2/i"}));
}

TEST(ExclusiveOutputThread, RefusedOpenReturnsReasonAfterThreadEnds) {
    FakeSystem sys;
    FakeCaps caps = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
    // Activation fails before any probe, so the refusal comes from getting the client and not from
    // a shape.
    caps.activate_error = DeviceError{"device in use (0x8889000A)", ExclusiveRefusal::Busy};
    sys.devices.push_back(caps);
    ExclusiveOutputOptions opt;
    opt.devices = sys.factory();
    opt.feed = std::make_shared<testing::TableFeed>();
    auto output = start_output(std::move(opt));
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().reason, ExclusiveRefusal::Busy);
    // The thread's failure comes back as the return value of start_output, with the step, the
    // format and the device's text intact.
    EXPECT_EQ(output.error().display(), "audio error: get IAudioClient (S16_LE): device in use (0x8889000A)");
    EXPECT_EQ(fallback_notice_code(*output.error().reason, false), "exclusive-refused-busy");
}

TEST(ExclusiveOutputThread, LostDeviceReportsAudioDeviceError) {
    FakeSystem sys;
    FakeCaps caps = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
    caps.probe = [](const WaveFormat&) { return std::optional<DeviceError>(); };
    sys.devices.push_back(caps);
    // Three waits succeed and the fourth times out, so the stream is lost after it has opened.
    // This must be set before the thread starts, since the client reads it without a lock.
    sys.log.waits_before_timeout = 3;
    auto lost = std::make_shared<std::promise<std::string>>();
    ExclusiveOutputOptions opt;
    opt.devices = sys.factory();
    // No publish_format is given although the stream opens, so start_output has to work without
    // that callback.
    opt.feed = std::make_shared<testing::TableFeed>();
    // A promise can be set only once and throws on a second call, so the loss must be reported a
    // single time.
    opt.on_device_lost = [lost](const std::string& m) { lost->set_value(m); };
    auto output = start_output(std::move(opt));
    ASSERT_TRUE(output);
    auto message = lost->get_future();
    // The limit turns a missing callback into a failed test instead of one that hangs.
    ASSERT_EQ(message.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(message.get(), "audio device error: wasapi wait_for_event failed: timed out (0x00000102)");
}

// The thread's own events and the negotiation's outcome are told under the two
// exclusive-output targets that log filters name.
TEST(ExclusiveOutputThread, EventsAreLoggedUnderTheExclusiveTargets) {
    auto& logs = larkspin::test::LogCapture::instance();
    constexpr std::string_view kThread = "larkspin_lib::audio::wasapi_exclusive: ";
    constexpr std::string_view kSession = "larkspin_lib::audio::wasapi_exclusive::session: ";
    // Builds a line in the form the capture stores, level then target then message, so a message
    // logged under the wrong target is not counted.
    const auto line = [](std::string_view level, std::string_view target, std::string_view message) {
        return std::string(level) + " " + std::string(target) + std::string(message);
    };
    const std::string succeeded = line("info", kSession, "wasapi exclusive negotiation succeeded");
    const std::string opened = line("info", kThread, "wasapi exclusive stream opened");
    const std::string exiting = line("debug", kThread, "wasapi exclusive output thread exiting");
    const std::string failed = line("warning", kThread, "wasapi exclusive init failed");
    // Other tests may have logged the same lines already, so the checks below use the increase
    // since this point.
    const std::size_t succeeded_before = logs.count(succeeded);
    const std::size_t opened_before = logs.count(opened);
    const std::size_t exiting_before = logs.count(exiting);
    const std::size_t failed_before = logs.count(failed);

    FakeSystem sys;
    FakeCaps caps = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
    caps.probe = [](const WaveFormat&) { return std::optional<DeviceError>(); };
    sys.devices.push_back(caps);
    ExclusiveOutputOptions opt;
    opt.devices = sys.factory();
    opt.feed = std::make_shared<testing::TableFeed>();
    auto output = start_output(std::move(opt));
    ASSERT_TRUE(output) << output.error().text;
    // The exit line comes from the output thread, so it must be joined before the counts are
    // compared.
    output->stop_and_join();
    EXPECT_EQ(logs.count(succeeded) - succeeded_before, 1U) << logs.text();
    EXPECT_EQ(logs.count(opened) - opened_before, 1U);
    EXPECT_EQ(logs.count(exiting) - exiting_before, 1U);

    FakeSystem busy;
    FakeCaps held = testing::caps_with(DeviceFormat{48000, 2}, DeviceFormat{48000, 2});
    held.activate_error = DeviceError{"device in use (0x8889000A)", ExclusiveRefusal::Busy};
    busy.devices.push_back(held);
    ExclusiveOutputOptions refused;
    refused.devices = busy.factory();
    refused.feed = std::make_shared<testing::TableFeed>();
    ASSERT_FALSE(start_output(std::move(refused)));
    // Several formats are attempted and each fails to activate, but the refusal as a whole is
    // logged as one warning.
    EXPECT_EQ(logs.count(failed) - failed_before, 1U);
}

}  // namespace
}  // namespace larkspin::exclusive
