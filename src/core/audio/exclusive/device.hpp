#pragma once
// The device side of exclusive output, kept small so negotiation and the render
// loop run the same against real hardware and against a table of capabilities.
// Every failure is a DeviceError (device_error.hpp): the text shown and the
// refusal the device layer mapped its own error onto.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/exclusive/device_error.hpp"
#include "core/audio/exclusive/wave_format.hpp"

namespace larkspin::exclusive {

struct DeviceFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// How often the device asks for data: the period it would pick by itself and
// the shortest it can run at.
struct DevicePeriod {
    std::chrono::microseconds default_period{0};
    std::chrono::microseconds minimum_period{0};
};

// One stream on a device, from activation to release. Owned by one thread; the
// destructor releases the device without stopping anything that was not stopped.
class AudioClient {
public:
    AudioClient() = default;
    AudioClient(const AudioClient&) = delete;
    AudioClient& operator=(const AudioClient&) = delete;
    virtual ~AudioClient() = default;

    // The shape a shared mix would use on this device.
    virtual tl::expected<DeviceFormat, DeviceError> mix_format() = 0;
    // Whether the device takes `format` as it stands in exclusive mode; no change
    // to the device.
    virtual tl::expected<void, DeviceError> is_format_supported(const WaveFormat& format) = 0;
    virtual tl::expected<DevicePeriod, DeviceError> device_period() = 0;
    // Configures the stream for `format` with one device period of about `period`
    // (the device may round it); buffer_size() then says the period in frames.
    virtual tl::expected<void, DeviceError> initialize(const WaveFormat& format, std::chrono::microseconds period) = 0;
    // Arms the readiness event that wait() sleeps on.
    virtual tl::expected<void, DeviceError> enable_event() = 0;
    // Frames per device period after initialize().
    virtual tl::expected<std::uint32_t, DeviceError> buffer_size() = 0;
    // Hands `frames` frames (the whole of `bytes`) to the device in one step.
    // Called from the render loop: allocates nothing on success.
    virtual tl::expected<void, DeviceError> write(std::span<const std::uint8_t> bytes, std::uint32_t frames) = 0;
    virtual tl::expected<void, DeviceError> start() = 0;
    // Stops the stream at once, dropping what the device still holds; returns
    // once the device takes no more data, so the stream may be released next.
    virtual tl::expected<void, DeviceError> stop() = 0;
    // Blocks until the device wants the next period or `timeout` passes (then an
    // error of no refusal).
    virtual tl::expected<void, DeviceError> wait(std::chrono::milliseconds timeout) = 0;
};

// One render device.
class Device {
public:
    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device() = default;

    virtual tl::expected<std::string, DeviceError> friendly_name() = 0;
    // The device's own native shape.
    virtual tl::expected<DeviceFormat, DeviceError> endpoint_format() = 0;
    // A fresh stream on the device; may fail busy or not allowed.
    virtual tl::expected<std::unique_ptr<AudioClient>, DeviceError> activate() = 0;
};

// The list of render devices and the default one.
class DeviceSystem {
public:
    DeviceSystem() = default;
    DeviceSystem(const DeviceSystem&) = delete;
    DeviceSystem& operator=(const DeviceSystem&) = delete;
    virtual ~DeviceSystem() = default;

    virtual tl::expected<std::vector<std::unique_ptr<Device>>, DeviceError> active_render_devices() = 0;
    virtual tl::expected<std::unique_ptr<Device>, DeviceError> default_device() = 0;
};

}  // namespace larkspin::exclusive
