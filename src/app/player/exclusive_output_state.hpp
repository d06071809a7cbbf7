#pragma once
// What the interface is told about exclusive output: whether it is wanted,
// whether the open output really runs exclusive, and why the last exclusive open
// was turned down. Written with exactly these keys in this order.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::player {

struct ExclusiveOutputState {
    bool requested = false;
    bool engaged = false;
    // "busy", "not-allowed", "format" or "unknown"; none while nothing was refused.
    std::optional<std::string> refusal;

    bool operator==(const ExclusiveOutputState&) const = default;
};

constexpr auto describe(wire::Tag<ExclusiveOutputState>) {
    using S = ExclusiveOutputState;
    return wire::record<S>("ExclusiveOutputState", wire::field("requested", &S::requested),
                           wire::field("engaged", &S::engaged), wire::field("refusal", &S::refusal));
}

// The word of the output's fallback mark (the refusal code + 1); none for 0 and
// for any mark no refusal gives.
std::optional<std::string> refusal_word(std::uint8_t fallback_mark);

ExclusiveOutputState read_exclusive_output_state(const audio::AudioEngine& engine);

}  // namespace larkspin::player
