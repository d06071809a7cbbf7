#pragma once
// Opening an audio source for decoding, shared by the scan (stream properties),
// the audio analysis and the spectrogram: the source goes through a 64 KiB
// buffered reader, the process-wide probe picks the container reader (helped by
// the file extension), and the default audio track's decoder comes from the
// process-wide codec registry, with checksum verification on.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/media/codec_params.hpp"
#include "core/media/decoder.hpp"
#include "core/media/format_reader.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::host_impl {

// A container reader with the decoder of its chosen track. Used by one thread at
// a time, like the reader and decoder it holds.
struct OpenedDecoder {
    std::unique_ptr<media::FormatReader> reader;
    std::unique_ptr<media::Decoder> decoder;
    std::uint32_t track_id = 0;
    media::CodecParams codec_params;  // the track's, as the container gave them
    std::optional<media::TimeBase> time_base;
    std::optional<std::uint64_t> length;       // in time-base units
    std::optional<std::uint64_t> frame_count;
};

struct StreamInfo {
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint32_t> channels;
    std::optional<std::uint32_t> bits_per_sample;
    std::optional<std::string> codec;  // display name
    std::uint64_t duration_ms = 0;     // 0 when it cannot be worked out
    bool operator==(const StreamInfo&) const = default;
};

// The codec name shown to users: "PCM" for every "pcm…" codec, "Opus",
// "Vorbis", "WavPack", any other name in ASCII capitals ("flac" → "FLAC").
std::string codec_display_name(std::string_view short_name);

// Opens a source the caller has opened. Errors: "the player cannot read this
// container: …", "the file holds no audio track", "the audio track has no codec
// parameters", "the player cannot decode this stream: …".
tl::expected<OpenedDecoder, std::string> open_decoder(std::unique_ptr<media::ReadSeek> source,
                                                      const std::optional<std::string>& extension);

// Opens the file at `path` (extension hint from the path). Errors: "open: …",
// "probe: …", "no decodable track", "track has no audio codec params",
// "codec init: …".
tl::expected<OpenedDecoder, std::string> open_file_decoder(const std::filesystem::path& path);

// Sample rate, channels, bit depth, codec and duration, found by opening the
// source and decoding until one packet of the track decodes (at most 64
// attempts). None when the source does not open or no packet decodes.
std::optional<StreamInfo> probe_stream_info(std::unique_ptr<media::ReadSeek> source,
                                            const std::optional<std::string>& extension);

// The file's extension without the dot, as the probe's format hint; none when
// the name has none or it is not valid UTF-8.
std::optional<std::string> extension_hint(const std::filesystem::path& path);

// probe_stream_info over the file at `path`, its extension the hint; none when the
// file does not open either.
std::optional<StreamInfo> probe_path(const std::filesystem::path& path);

}  // namespace larkspin::host_impl
