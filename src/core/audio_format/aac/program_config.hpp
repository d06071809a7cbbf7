#pragma once
// The program configuration element: the channel elements of an AAC stream
// whose channel configuration is 0, found in the AudioSpecificConfig or at the
// front of a raw data block.
#include <cstdint>
#include <span>
#include <vector>

#include "core/audio_format/aac/bit_reader.hpp"
#include "core/audio_format/aac/channel_layout.hpp"

namespace larkspin::audio_format::aac {

struct ProgramConfig {
    std::uint8_t instance_tag = 0;
    std::uint8_t object_type = 0;
    std::uint8_t sampling_index = 0;
    std::vector<bool> front_is_pair;  // one entry per front element: a channel pair or a single channel
    std::vector<bool> side_is_pair;
    std::vector<bool> back_is_pair;
    std::uint8_t lfe_elements = 0;

    std::size_t channels() const;
    SpeakerLayout speaker_layout() const;
};

// Reads the element after its instance tag; `reader` stands at the object type.
// Byte alignment of the comment field counts from the start of the reader's bytes.
ProgramConfig read_program_config_body(BitReader& reader, std::uint8_t instance_tag);

// Reads a whole element (instance tag first).
ProgramConfig read_program_config(BitReader& reader);

// When a raw data block opens with a program configuration element (its first
// three bits are 101), the element; input shorter than needed reads as if padded
// with zero bytes.
std::optional<ProgramConfig> leading_program_config(std::span<const std::uint8_t> raw_block);

}  // namespace larkspin::audio_format::aac
