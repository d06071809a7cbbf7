#pragma once
// The check of a file's real end: how many frames the blocks at the end of the
// file actually hold, so that a file cut short is not announced at its full length.
#include <cstdint>
#include <optional>

#include "core/media/media_source.hpp"

namespace larkspin::audio_format::wavpack {

// How much of the file's end is looked through.
inline constexpr std::uint64_t kTailLen = 0x200000;

// Frames held by the file, judged from the last whole frame group in its last
// 2 MiB; none when the tail cannot be read or holds no usable block. Leaves the
// source where it was; failing to return there is the only error.
media::Result<std::optional<std::uint64_t>> frames_held(media::MediaSource& source, std::uint64_t declared_total);

}  // namespace larkspin::audio_format::wavpack
