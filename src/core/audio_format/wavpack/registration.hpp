#pragma once
// How the WavPack reader and decoder join the decoder framework's tables.
#include <cstdint>
#include <optional>
#include <span>

#include "core/media/codec_registry.hpp"
#include "core/media/probe.hpp"

namespace larkspin::audio_format::wavpack {

// Claims a stream whose 32 bytes at the marker make an accepted header, or one
// refused only for its version, DSD or hybrid coding (so that opening it names the
// reason); fewer than 32 bytes is the "out of bounds" unexpected-end error.
media::Result<std::optional<std::uint8_t>> probe_check(std::span<const std::uint8_t> at_marker);

// The format reader's probe entry ("wavpack", format id 0x10A, marker "wvpk").
media::ProbeEntry probe_entry();

// Registers the probe entry in the Standard tier, behind the framework's own entries.
void register_wavpack(media::Probe& probe);

// The decoder's codec entry (codec id 0x2001, no profiles).
media::CodecEntry wavpack_codec_entry();

}  // namespace larkspin::audio_format::wavpack
