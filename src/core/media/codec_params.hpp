#pragma once
// What a track tells its decoder: the codec, the signal's shape, the timing and
// the codec's own configuration bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/media/channels_desc.hpp"
#include "core/media/sample_format.hpp"
#include "core/media/time.hpp"

namespace larkspin::media {

// Codec ids of the framework's table (stable numbers, stored nowhere but used by
// every reader and decoder to name its codec).
namespace codec {
inline constexpr std::uint32_t kNull = 0;
inline constexpr std::uint32_t kPcmS32Le = 0x100;
inline constexpr std::uint32_t kPcmS32Be = 0x102;
inline constexpr std::uint32_t kPcmS24Le = 0x104;
inline constexpr std::uint32_t kPcmS24Be = 0x106;
inline constexpr std::uint32_t kPcmS16Le = 0x108;
inline constexpr std::uint32_t kPcmS16Be = 0x10A;
inline constexpr std::uint32_t kPcmS8 = 0x10C;
inline constexpr std::uint32_t kPcmU32Le = 0x10E;
inline constexpr std::uint32_t kPcmU32Be = 0x110;
inline constexpr std::uint32_t kPcmU24Le = 0x112;
inline constexpr std::uint32_t kPcmU24Be = 0x114;
inline constexpr std::uint32_t kPcmU16Le = 0x116;
inline constexpr std::uint32_t kPcmU16Be = 0x118;
inline constexpr std::uint32_t kPcmU8 = 0x11A;
inline constexpr std::uint32_t kPcmF32Le = 0x11C;
inline constexpr std::uint32_t kPcmF32Be = 0x11E;
inline constexpr std::uint32_t kPcmF64Le = 0x120;
inline constexpr std::uint32_t kPcmF64Be = 0x122;
inline constexpr std::uint32_t kPcmAlaw = 0x124;
inline constexpr std::uint32_t kPcmMulaw = 0x125;
inline constexpr std::uint32_t kVorbis = 0x1000;
inline constexpr std::uint32_t kOpus = 0x1001;
inline constexpr std::uint32_t kMp1 = 0x1004;
inline constexpr std::uint32_t kMp2 = 0x1005;
inline constexpr std::uint32_t kMp3 = 0x1006;
inline constexpr std::uint32_t kAac = 0x1007;
inline constexpr std::uint32_t kFlac = 0x2000;
inline constexpr std::uint32_t kWavpack = 0x2001;
inline constexpr std::uint32_t kApe = 0x2002;
inline constexpr std::uint32_t kAlac = 0x2003;
}  // namespace codec

enum class CodecKind : std::uint8_t { Audio, Video, Subtitle, Other };

struct CodecParams {
    CodecKind kind = CodecKind::Audio;
    std::uint32_t codec = codec::kNull;
    std::optional<std::uint32_t> sample_rate;
    std::optional<TimeBase> time_base;
    std::optional<std::uint64_t> n_frames;   // length in time-base units (frames for audio)
    std::int64_t start_ts = 0;
    std::optional<SampleFormat> sample_format;
    std::optional<std::uint32_t> bits_per_sample;
    std::optional<std::uint32_t> bits_per_coded_sample;
    std::optional<ChannelsDesc> channels;
    std::optional<std::uint64_t> max_frames_per_packet;
    std::optional<std::uint32_t> delay;      // encoder delay in frames
    std::optional<std::uint32_t> padding;    // end padding in frames
    std::optional<std::uint32_t> frames_per_block;
    std::optional<std::uint32_t> block_align;  // bytes per block of coded data (PCM, ADPCM-like codecs)
    std::optional<std::uint64_t> bit_rate;
    std::vector<std::uint8_t> extra_data;
};

}  // namespace larkspin::media
