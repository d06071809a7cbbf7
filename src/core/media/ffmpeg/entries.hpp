#pragma once
// The decoder framework's own entries: the format readers, metadata readers and
// decoders that come with the framework (backed by FFmpeg, PCM decoded natively).
// The program registers its own entries after these.
#include <cstdint>
#include <memory>
#include <span>

#include "core/media/codec_registry.hpp"
#include "core/media/probe.hpp"

namespace larkspin::media::ffmpeg {

// Format and metadata ids of the framework's own probe entries.
namespace format_id {
inline constexpr std::uint32_t kWave = 0x100;
inline constexpr std::uint32_t kAiff = 0x101;
inline constexpr std::uint32_t kMp1 = 0x104;
inline constexpr std::uint32_t kMp2 = 0x105;
inline constexpr std::uint32_t kMp3 = 0x106;
inline constexpr std::uint32_t kAdts = 0x107;
inline constexpr std::uint32_t kOgg = 0x108;
inline constexpr std::uint32_t kFlac = 0x109;
inline constexpr std::uint32_t kMp4 = 0x10B;
inline constexpr std::uint32_t kId3v1 = 0x200;
inline constexpr std::uint32_t kId3v2 = 0x201;
inline constexpr std::uint32_t kApev1 = 0x300;
inline constexpr std::uint32_t kApev2 = 0x301;
}  // namespace format_id

// Appends the nine format readers and four metadata readers, all in the Standard
// tier, to `probe`. Call once per probe, before the program's own entries.
void register_formats(Probe& probe);

// Registers the framework's decoders (AAC, ALAC, FLAC, MPEG audio layers 1 to 3,
// the twenty PCM variants, Vorbis) in `registry`.
void register_codecs(CodecRegistry& registry);

// The FFmpeg-backed decoder for the parameters' codec. For AAC it answers an
// unsupported error when FFmpeg's decoder cannot take the configuration, and its
// decode answers unsupported when FFmpeg reports a missing feature, so that a
// wrapping decoder can switch to another implementation.
Result<std::unique_ptr<Decoder>> make_decoder(const CodecParams& params, const DecoderOptions& options);

// A reader of the framework's own container formats (one of the format ids
// above) over `source`, whose position is where the stream begins. Readers that
// wrap the framework's (the guarded AIFF reader) make theirs here.
Result<std::unique_ptr<FormatReader>> make_format_reader(std::uint32_t format_id, std::unique_ptr<MediaSource> source,
                                                         FormatOptions options);

}  // namespace larkspin::media::ffmpeg
