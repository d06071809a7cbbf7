#pragma once
// Choosing an exclusive stream format: the plan of (shape, sample format)
// attempts and the trial of each until the device accepts one.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/exclusive/layouts.hpp"
#include "core/audio/exclusive/refusal.hpp"
#include "core/audio/exclusive/session.hpp"

namespace larkspin::exclusive {

// What the opener asks for: a source rate to try first, or DSD over PCM.
struct ExclusiveRequest {
    std::optional<std::uint16_t> channels;  // DSD over PCM only; 2 when absent
    std::uint32_t sample_rate = 0;          // carrier rate for DSD over PCM, else the source rate
    bool dop = false;
};

inline bool dop_mode(const std::optional<ExclusiveRequest>& r) noexcept { return r && r->dop; }

struct NegotiationPlan {
    std::vector<LayoutCandidate> candidates;
    std::vector<ExclusiveSampleFormat> formats;
};

struct Negotiated {
    OpenedStream stream;
    LayoutCandidate candidate;
    ExclusiveSampleFormat format = ExclusiveSampleFormat::F32;
    std::uint32_t channel_mask = 0;  // of the shape actually opened
};

// The error of a shape the device turned down in the probe: a format refusal,
// unless the device said it is busy or bars exclusive use.
ExclusiveError probe_rejection(ExclusiveSampleFormat format, const DeviceError& e);

// The attempts for `device`: one "dop" shape with the 24-bit formats, or the
// device's candidates (source rate first when asked) with all four formats.
tl::expected<NegotiationPlan, ExclusiveError> plan_attempts(Device& device, const std::optional<ExclusiveRequest>& request);

// Tries every (candidate, format) in plan order; the first opened stream wins.
// When all fail: a refused error with the most telling reason and the last text.
tl::expected<Negotiated, ExclusiveError> negotiate(Device& device, const NegotiationPlan& plan);

}  // namespace larkspin::exclusive
