/*
 * Builds the ordered list of rate and channel shapes that negotiation and probing work from. The
 * shapes come from two device queries, the endpoint format and the mix format; a failed query
 * costs only its own entries and a debug line. Every entry passes through one duplicate filter, so
 * the first occurrence fixes both the position and the origin label.
 */
#include "core/audio/exclusive/layouts.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/logging/log.hpp"

namespace larkspin::exclusive::layouts {

namespace {
void add_unique(std::vector<LayoutCandidate>& list, LayoutCandidate c) {
    const bool duplicate = std::any_of(list.begin(), list.end(), [&](const LayoutCandidate& e) {
        return e.sample_rate == c.sample_rate && e.channels == c.channels;
    });
    if (!duplicate) list.push_back(std::move(c));
}
}  // namespace

std::vector<LayoutCandidate> candidates(Device& device) {
    std::optional<DeviceFormat> endpoint;
    if (auto f = device.endpoint_format()) {
        endpoint = *f;
    } else {
        log::debug(kLogTarget, "wasapi exclusive: endpoint device format unavailable, falling back to mix format",
                   {{"err", f.error().text}});
    }
    std::optional<DeviceFormat> mix;
    if (auto client = device.activate(); !client) {
        log::debug(kLogTarget, "wasapi exclusive: mix format unavailable", {{"err", client.error().text}});
    } else if (auto f = (*client)->mix_format(); !f) {
        log::debug(kLogTarget, "wasapi exclusive: mix format unavailable", {{"err", f.error().text}});
    } else {
        mix = *f;
    }
    // Endpoint 48000/6 with mix 44100/2 gives 48000/6, 44100/2, 48000/2: stereo at the mix rate
    // drops out as a duplicate. With neither format usable the list stays empty.
    std::vector<LayoutCandidate> list;
    if (endpoint && endpoint->sample_rate != 0 && endpoint->channels != 0) {
        add_unique(list, {endpoint->sample_rate, endpoint->channels, "endpoint"});
    }
    if (mix && mix->sample_rate != 0 && mix->channels != 0) add_unique(list, {mix->sample_rate, mix->channels, "mix"});
    // Needs only a rate, so a mix format with zero channels still yields a stereo entry.
    if (mix && mix->sample_rate != 0) add_unique(list, {mix->sample_rate, 2, "stereo"});
    if (endpoint && endpoint->sample_rate != 0) add_unique(list, {endpoint->sample_rate, 2, "stereo"});
    return list;
}

// Rate 44100 over 48000/6, 48000/2, 44100/2 gives 44100/6, 44100/2, 48000/6, 48000/2; the listed
// 44100/2 is dropped because the same shape is already there as "source-rate".
std::vector<LayoutCandidate> with_source_rate(const std::vector<LayoutCandidate>& list, std::uint32_t rate) {
    std::vector<LayoutCandidate> out;
    for (const auto& e : list) add_unique(out, {rate, e.channels, "source-rate"});
    for (const auto& e : list) add_unique(out, e);
    return out;
}

std::string describe(const std::vector<LayoutCandidate>& list) {
    std::string out;
    for (const auto& c : list) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}/{}", c.origin, c.sample_rate, c.channels);
    }
    return out;
}

}  // namespace larkspin::exclusive::layouts
