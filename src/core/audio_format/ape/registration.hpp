#pragma once
// How the decoder framework reaches the Monkey's Audio reader and decoder.
#include <cstdint>
#include <optional>
#include <span>

#include "core/media/codec_registry.hpp"
#include "core/media/probe.hpp"

namespace larkspin::audio_format::ape {

// The probe check: the 12 bytes at "MAC " or "MACF" must give a version from 3000
// to 9999 and either a known compression level (before 3980) or a descriptor
// length of 52 to 1024 bytes. Fewer than 12 bytes: unexpected end, "out of bounds".
media::Result<std::optional<std::uint8_t>> probe_check(std::span<const std::uint8_t> at_marker);

// Appends the Monkey's Audio format reader to the probe's Standard tier.
void register_ape(media::Probe& probe);

// The decoder entry for codec id 0x2002.
media::CodecEntry ape_codec_entry();

}  // namespace larkspin::audio_format::ape
