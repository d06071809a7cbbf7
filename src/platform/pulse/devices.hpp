#pragma once
// The sound server's output devices (sinks). A device's name, as the player sees
// it, is the sink's description: the text the desktop shows, stable across listings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/output/device_list.hpp"
#include "core/audio/output/output_events.hpp"
#include "core/base/error.hpp"
#include "platform/pulse/client.hpp"

namespace larkspin::pulse {

struct SinkInfo {
    std::uint32_t index = 0;
    std::string name;         // the server's identifier, used to connect a stream
    std::string description;  // the display name
    int sample_format = 0;    // pa_sample_format_t
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
};

// Every sink in the server's order. Loop lock not held by the caller.
tl::expected<std::vector<SinkInfo>, CoreError> list_sinks(const Client& client);
// The server's default sink identifier; none when there is no default.
std::optional<std::string> default_sink(const Client& client);
// The system's default output device as the shared output opens it: the sink of
// `listed` that carries the default's identifier or, when the list could not be
// read or holds no such sink, the default sink itself, asked for by name. Fails
// with "no default audio output device" when the server names no default, and
// with "default output config: ..." when the default sink cannot be read.
tl::expected<SinkInfo, CoreError> default_device(const Client& client,
                                                 const tl::expected<std::vector<SinkInfo>, CoreError>& listed);

}  // namespace larkspin::pulse

namespace larkspin::output {

// A device's name: the sink's display name, its description; none when it has
// none. The device list and a stored device choice use the same name, so the two
// match.
std::optional<std::string> device_name(const pulse::SinkInfo& sink);

// Display name of the system's default output device; none without one.
std::optional<std::string> default_output_device_name();
// The output devices with their default mark. Connects to the server for the call.
tl::expected<std::vector<OutputDeviceInfo>, CoreError> list_output_devices();
// Both of the above, as the output rebuilds and the device commands ask for them.
DeviceQueries system_device_queries();

}  // namespace larkspin::output
