/*
 * Asks fake devices which exclusive formats they take, first through a direct probe and then
 * through the cache kept per device id. Each device answers through its probe callback, so a test
 * sets the expected result by choosing or swapping that callback.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "core/audio/exclusive/probe.hpp"
#include "fake_device.hpp"

namespace larkspin::exclusive {
namespace {

using testing::FakeCaps;
using testing::FakeSystem;

FakeCaps s16_only(std::string name) {
    FakeCaps caps = testing::caps_with(DeviceFormat{48000, 8}, DeviceFormat{48000, 2}, std::move(name));
    // An empty optional means the format is accepted, an error that it is refused: 16 bits at
    // 44100 passes, 24 bits at 48000 does not.
    caps.probe = [](const WaveFormat& w) -> std::optional<DeviceError> {
        if (w.bits_per_sample == 16 && (w.sample_rate == 44100 || w.sample_rate == 48000)) return std::nullopt;
        return DeviceError{"unsupported", ExclusiveRefusal::Format};
    };
    return caps;
}

TEST(ExclusiveProbe, ListsAcceptedFormatsAndRates) {
    FakeSystem sys;
    sys.devices.push_back(s16_only("Speakers"));
    auto probe = probe_device(sys.factory(), std::nullopt);
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ(probe->source, output::ProbeSource::AlsaHardware);
    EXPECT_EQ(probe->formats, (std::vector<output::ProbeFormat>{{"S16_LE", 16, false, {44100, 48000}}}));
    EXPECT_EQ(probe->sample_rates, (std::vector<std::uint32_t>{44100, 48000}));
    // The 8 is the first DeviceFormat given in s16_only; the 2 looked for in the log below is the
    // second one's.
    EXPECT_EQ(probe->max_channels, 8);
    EXPECT_EQ(probe->min_period_frames, 144u);  // 3 ms at 48 kHz
    EXPECT_FALSE(probe->device_id);
    // Every combination is asked at the mix channel count.
    for (const auto& p : sys.log.probes) EXPECT_NE(p.find("/2/"), std::string::npos) << p;
}

TEST(ExclusiveProbe, CachedPerIdAndGoneDeviceNotCached) {
    FakeSystem sys;
    sys.devices.push_back(s16_only("Speakers"));
    sys.devices.push_back(s16_only("Probe Test DAC"));
    const std::optional<std::string> id = "Probe Test DAC";
    auto first = exclusive_probe_cached(sys.factory(), id);
    EXPECT_EQ(first.device_id, id);
    ASSERT_EQ(first.formats.size(), 1u);
    // The device changes; the cached answer stands.
    sys.devices[1].probe = [](const WaveFormat&) { return std::optional<DeviceError>(); };
    // The swapped callback accepts whatever it is asked, so equality with the first answer shows
    // that the stored result was used.
    EXPECT_EQ(exclusive_probe_cached(sys.factory(), id), first);

    const std::optional<std::string> gone = "Unplugged Probe DAC";
    auto missing = exclusive_probe_cached(sys.factory(), gone);
    EXPECT_EQ(missing.source, output::ProbeSource::Unavailable);
    EXPECT_EQ(missing.unavailable_reason,
              "audio error: the requested device is no longer present (opened Speakers instead)");
    // Same id as the failed request, now present. Had the Unavailable answer been stored, the next
    // call would return it again.
    sys.devices.push_back(s16_only("Unplugged Probe DAC"));
    EXPECT_EQ(exclusive_probe_cached(sys.factory(), gone).source, output::ProbeSource::AlsaHardware);
}

}  // namespace
}  // namespace larkspin::exclusive
