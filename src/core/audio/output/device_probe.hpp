#pragma once
// The answer of "player_probe_output_device": what an output device accepts in
// exclusive mode. Written, never read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::output {

enum class ProbeSource : std::uint8_t { WasapiExclusive, AlsaHardware, CoreAudio, Unavailable };

constexpr auto describe(wire::Tag<ProbeSource>)
{
    return wire::enumeration<ProbeSource>("ProbeSource", {
                                                           {ProbeSource::WasapiExclusive, "wasapi-exclusive"},
                                                           {ProbeSource::AlsaHardware, "alsa-hardware"},
                                                           {ProbeSource::CoreAudio, "core-audio"},
                                                           {ProbeSource::Unavailable, "unavailable"},
                                                       });
}

// One sample format the device accepts, with the rates it accepts in it.
struct ProbeFormat {
    std::string label;  // "F32", "S24_3LE", "S24_4LE" or "S16_LE"
    std::uint16_t bits = 0;
    bool is_float = false;
    std::vector<std::uint32_t> sample_rates;  // never empty
    bool operator==(const ProbeFormat&) const = default;
};

constexpr auto describe(wire::Tag<ProbeFormat>)
{
    return wire::record<ProbeFormat>("ProbeFormat",
                                     wire::field("label", &ProbeFormat::label),
                                     wire::field("bits", &ProbeFormat::bits),
                                     wire::field("float", &ProbeFormat::is_float),
                                     wire::field("sample_rates", &ProbeFormat::sample_rates));
}

struct DeviceProbe {
    std::optional<std::string> device_id;  // null for the default device
    ProbeSource source = ProbeSource::Unavailable;
    std::vector<ProbeFormat> formats;
    std::vector<std::uint32_t> sample_rates;  // ascending, no repeats
    std::uint16_t max_channels = 0;
    std::optional<std::uint32_t> min_period_frames;
    std::optional<std::string> unavailable_reason;
    bool operator==(const DeviceProbe&) const = default;
};

constexpr auto describe(wire::Tag<DeviceProbe>)
{
    return wire::record<DeviceProbe>("DeviceProbe",
                                     wire::field("device_id", &DeviceProbe::device_id),
                                     wire::field("source", &DeviceProbe::source),
                                     wire::field("formats", &DeviceProbe::formats),
                                     wire::field("sample_rates", &DeviceProbe::sample_rates),
                                     wire::field("max_channels", &DeviceProbe::max_channels),
                                     wire::field("min_period_frames", &DeviceProbe::min_period_frames),
                                     wire::field("unavailable_reason", &DeviceProbe::unavailable_reason));
}

// The answer for a probe that failed: empty lists, no channels, the reason given.
DeviceProbe unavailable_probe(std::optional<std::string> device_id, std::string reason);

}  // namespace larkspin::output
