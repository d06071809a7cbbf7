#pragma once
// Which exclusive formats and rates a device accepts, asked before exclusive
// output is switched on; answers are cached for the life of the process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/exclusive/session.hpp"
#include "core/audio/output/device_probe.hpp"

namespace larkspin::exclusive {

inline constexpr const char* kDefaultProbeKey = "<default>";

// Every format × rate combination at the mix channel count; the answer is the
// record the probe command sends. Blocks; nothing plays.
tl::expected<output::DeviceProbe, std::string> probe_device(const DeviceSystemFactory& devices,
                                                    const std::optional<std::string>& device_id);

// Process-wide cache over probe_device: a hit returns a copy; a failure becomes an
// "unavailable" record that is not cached. Blocks for the probe; any thread.
output::DeviceProbe exclusive_probe_cached(const DeviceSystemFactory& devices, const std::optional<std::string>& device_id);

}  // namespace larkspin::exclusive
