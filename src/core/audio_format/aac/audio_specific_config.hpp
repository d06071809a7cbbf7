#pragma once
// The MPEG-4 AudioSpecificConfig of an AAC stream: what the decoder needs to
// know before the first access unit, parsed here so that the choice of decoder,
// the refusals and the channel layout follow our own rules.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio_format/aac/program_config.hpp"

namespace larkspin::audio_format::aac {

inline constexpr std::uint8_t kAotLowComplexity = 2;
inline constexpr std::uint8_t kAotSbr = 5;
inline constexpr std::uint8_t kAotPs = 29;

struct AudioSpecificConfig {
    std::uint8_t object_type = 0;          // of the core coder (2 for an HE-AAC stream over AAC-LC)
    std::uint8_t sampling_index = 0;       // 15: explicit frequency
    std::uint32_t sampling_frequency = 0;  // of the core coder
    std::uint8_t channel_config = 0;
    bool sbr = false;                      // spectral band replication signalled
    bool ps = false;                       // parametric stereo signalled
    std::uint32_t extension_frequency = 0; // output rate of the replicated band, when signalled
    std::optional<ProgramConfig> pce;      // with channel configuration 0
};

// Parses the bytes; the error is a short reason (kept for the log), for input
// that is cut short or describes a coder we do not decode (xHE-AAC, for one).
tl::expected<AudioSpecificConfig, std::string> parse_audio_specific_config(std::span<const std::uint8_t> bytes);

// A plain configuration for an object type, a sampling frequency and a channel
// configuration (no extension).
AudioSpecificConfig make_audio_specific_config(std::uint8_t object_type, std::uint32_t sampling_frequency,
                                               std::uint8_t channel_config);

// The bytes of a configuration made by make_audio_specific_config.
std::vector<std::uint8_t> encode_audio_specific_config(const AudioSpecificConfig& config);

}  // namespace larkspin::audio_format::aac
