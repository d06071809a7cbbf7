#pragma once
// Which exclusive formats and rates a device accepts, asked before exclusive
// output is switched on; answers are cached for the life of the process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/exclusive/session.hpp"

namespace larkspin::exclusive {

struct OutputProbeFormat {
    std::string label;
    std::uint16_t bits = 0;
    bool is_float = false;  // serialised as "float"
    std::vector<std::uint32_t> sample_rates;

    bool operator==(const OutputProbeFormat&) const = default;
};

struct OutputProbe {
    std::optional<std::string> device_id;
    std::string source;  // "wasapi-exclusive" or "unavailable"
    std::vector<OutputProbeFormat> formats;
    std::vector<std::uint32_t> sample_rates;
    std::uint16_t max_channels = 0;
    std::optional<std::uint32_t> min_period_frames;
    std::optional<std::string> unavailable_reason;

    bool operator==(const OutputProbe&) const = default;
};

inline constexpr const char* kProbeSourceExclusive = "wasapi-exclusive";
inline constexpr const char* kProbeSourceUnavailable = "unavailable";
inline constexpr const char* kDefaultProbeKey = "<default>";

// Every format × rate combination at the mix channel count. Blocks; nothing plays.
tl::expected<OutputProbe, std::string> probe_device(const DeviceSystemFactory& devices,
                                                    const std::optional<std::string>& device_id);

// Process-wide cache over probe_device: a hit returns a copy; a failure becomes an
// "unavailable" record that is not cached. Blocks for the probe; any thread.
OutputProbe exclusive_probe_cached(const DeviceSystemFactory& devices, const std::optional<std::string>& device_id);

}  // namespace larkspin::exclusive
