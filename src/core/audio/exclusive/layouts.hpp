#pragma once
// The (rate, channel count) shapes worth trying on a device, in trial order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/audio/exclusive/device.hpp"

namespace larkspin::exclusive {

struct LayoutCandidate {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::string origin;  // "endpoint", "mix", "stereo", "source-rate" or "dop"

    bool operator==(const LayoutCandidate&) const = default;
};

namespace layouts {

inline constexpr const char* kLogTarget = "larkspin_lib::audio::wasapi_exclusive::layouts";

// Endpoint shape, mix shape, then stereo at the mix rate and at the endpoint
// rate, without duplicates (same rate and channel count). Never fails.
std::vector<LayoutCandidate> candidates(Device& device);

// Every channel count of `list` at `rate` first, then `list` itself, without duplicates.
std::vector<LayoutCandidate> with_source_rate(const std::vector<LayoutCandidate>& list, std::uint32_t rate);

// "origin rate/channels" entries joined with ", ", for logs.
std::string describe(const std::vector<LayoutCandidate>& list);

}  // namespace layouts
}  // namespace larkspin::exclusive
