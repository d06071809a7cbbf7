#pragma once
// The log target and the fixed texts of the WavPack reader and decoder. Each text
// is used by one kind of error only; the error kind goes with it at the call.
#include <string_view>

namespace larkspin::audio_format::wavpack {

inline constexpr std::string_view kLogTarget = "larkspin_core::audio_format::wavpack";

namespace text {
// Header refusals (every place a block header is read).
inline constexpr const char* kInvalidBlockHeader = "wavpack: invalid block header";
inline constexpr const char* kVersionNotSupported = "wavpack: stream version is not supported";
inline constexpr const char* kDsdNotSupported = "wavpack: DSD streams are not supported";
inline constexpr const char* kHybridNotSupported = "wavpack: hybrid (lossy) streams are not supported";
// Sub-block walks.
inline constexpr const char* kTruncatedSubBlockHeader = "wavpack: truncated sub-block header";
inline constexpr const char* kSubBlockOverrun = "wavpack: sub-block overruns its block";
inline constexpr const char* kOddSubBlockNoBody = "wavpack: odd-sized sub-block with no body";
// Reader creation.
inline constexpr const char* kNoAudio = "wavpack: stream holds no audio";
inline constexpr const char* kEndsInFirstPacket = "wavpack: file ends inside its first packet";
inline constexpr const char* kImplausibleChannels = "wavpack: implausible channel count";
inline constexpr const char* kNoSampleRate = "wavpack: stream does not declare a sample rate";
// Decoder.
inline constexpr const char* kIncompleteParams = "wavpack: incomplete codec parameters";
inline constexpr const char* kTruncatedPacket = "wavpack: truncated packet";
inline constexpr const char* kBlockOverrunsPacket = "wavpack: block overruns its packet";
inline constexpr const char* kMixedBlockLengths = "wavpack: packet mixes block lengths";
inline constexpr const char* kUndecodableBlock = "wavpack: undecodable block";
inline constexpr const char* kLayoutMismatch = "wavpack: packet does not match the stream's layout";
inline constexpr const char* kUnexpectedSampleFormat = "wavpack: unexpected sample format";
inline constexpr const char* kMissingPlane = "wavpack: missing audio plane";
// The library scan's answer for anything that is not a playable WavPack file.
inline constexpr const char* kNotWavpack = "not a WavPack stream";
}  // namespace text

// Warnings (target kLogTarget).
namespace warning {
inline constexpr std::string_view kEndsInsideBlock = "wavpack: file ends inside a block; ending the track there";
inline constexpr std::string_view kEndsInsidePacket = "wavpack: file ends inside a packet; ending the track there";
inline constexpr std::string_view kCutShort = "wavpack: the file is cut short; it ends with its last whole block";
inline constexpr std::string_view kBlockRefused = "wavpack: block refused";
}  // namespace warning

}  // namespace larkspin::audio_format::wavpack
