#pragma once
// Opening one exclusive stream: choosing the render device, asking whether it
// takes a shape, and starting an event-driven stream primed with silence.
// Everything runs on the calling thread and creates its own device objects.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/exclusive/device.hpp"
#include "core/audio/exclusive/refusal.hpp"
#include "core/audio/exclusive/sample_format.hpp"
#include "core/audio/exclusive/wave_format.hpp"

namespace larkspin::exclusive {

// Creates the device list (the enumerator); it fails with a device error.
using DeviceSystemFactory = std::function<tl::expected<std::unique_ptr<DeviceSystem>, DeviceError>()>;

// An opened and started exclusive stream as the render loop takes it.
struct ExclusiveSession {
    std::unique_ptr<AudioClient> client;
    std::optional<std::string> device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint16_t channels = 0;
    bool dop = false;
    ExclusiveSampleFormat format = ExclusiveSampleFormat::F32;
    std::uint32_t bytes_per_frame = 0;  // of the wave format actually opened
};

// The part of a session that opening produces.
struct OpenedStream {
    std::unique_ptr<AudioClient> client;
    std::uint32_t buffer_frames = 0;
    std::uint32_t bytes_per_frame = 0;
};

namespace session {

inline constexpr const char* kLogTarget = "larkspin_lib::audio::wasapi_exclusive::session";

// The device whose friendly name equals `requested` exactly, else the default one.
tl::expected<std::unique_ptr<Device>, ExclusiveError> select_device(const DeviceSystemFactory& system,
                                                                     const std::optional<std::string>& requested);

// Asks the device about `format`, then its plain form, then alternative masks;
// answers the first form accepted, or the last refusal.
tl::expected<WaveFormat, DeviceError> probe_support(AudioClient& client, const WaveFormat& format);

// Activates a fresh stream, initialises it with one device period, primes the
// whole buffer with silence and starts it.
tl::expected<OpenedStream, ExclusiveError> open_session(Device& device, ExclusiveSampleFormat format,
                                                        std::uint16_t channels, const WaveFormat& wave);

}  // namespace session
}  // namespace larkspin::exclusive
