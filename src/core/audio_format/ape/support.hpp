#pragma once
// The program's own check of whether a Monkey's Audio stream can be played.
#include <optional>
#include <string>

#include "core/audio_format/ape/stream_info.hpp"

namespace larkspin::audio_format::ape {

// Nothing when the stream can be played, else the reason, one of
// "a Monkey's Audio stream with an impossible layout",
// "Monkey's Audio older than format 3950",
// "a Monkey's Audio file cut short inside its first frame",
// "floating-point Monkey's Audio", "32-bit multichannel Monkey's Audio".
std::optional<std::string> unsupported_reason(const ApeStreamInfo& info);

}  // namespace larkspin::audio_format::ape
