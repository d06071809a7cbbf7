/*
 * Supplies the WavPack entries for the probe and codec tables. The probe entry ties the marker,
 * the header check and the reader factory together, while the codec entry leads to the decoder.
 */
#include "core/audio_format/wavpack/registration.hpp"

#include "core/audio_format/wavpack/block_header.hpp"
#include "core/audio_format/wavpack/wavpack_decoder.hpp"
#include "core/audio_format/wavpack/wavpack_reader.hpp"

namespace larkspin::audio_format::wavpack {

media::Result<std::optional<std::uint8_t>> probe_check(std::span<const std::uint8_t> at_marker) {
    // The length test comes first because block_size_field() and first() do not check it
    // themselves.
    if (at_marker.size() < kHeaderLen) return tl::unexpected(media::Error::unexpected_eof("out of bounds"));
    if (block_size_field(at_marker) > kMaxBlockSize) return std::nullopt;
    auto header = parse_header(at_marker.first(kHeaderLen));
    // A hybrid block fails parse_header() but is still claimed with 255, the highest value the
    // type holds. A malformed header, such as one with a size field of 10, yields no claim.
    if (header || is_specific_refusal(header.error())) return std::uint8_t{255};
    return std::nullopt;
}

media::ProbeEntry probe_entry() {
    media::ProbeEntry entry;
    entry.kind = media::ProbeKind::FormatReader;
    entry.id = kFormatId;
    entry.short_name = "wavpack";
    entry.long_name = "WavPack";
    entry.extensions = {"wv"};
    entry.mime_types = {"audio/wavpack", "audio/x-wavpack"};
    entry.markers = {{'w', 'v', 'p', 'k'}};
    entry.check = &probe_check;
    entry.format_factory = [](std::unique_ptr<media::MediaSource> source,
                              media::FormatOptions options) -> media::Result<std::unique_ptr<media::FormatReader>> {
        auto reader = WavpackReader::create(std::move(source), std::move(options), true);
        if (!reader) return tl::unexpected(reader.error());
        // Hands the reader on as the interface pointer that the factory's signature asks for.
        return std::unique_ptr<media::FormatReader>(std::move(*reader));
    };
    return entry;
}

void register_wavpack(media::Probe& probe) { probe.register_entry(media::ProbeTier::Standard, probe_entry()); }

media::CodecEntry wavpack_codec_entry() {
    return media::CodecEntry{WavpackDecoder::info(),
                             [](const media::CodecParams& params, const media::DecoderOptions&) {
                                 // WavpackDecoder::create() takes the codec parameters alone, so
                                 // the framework's decoder options end here.
                                 return WavpackDecoder::create(params);
                             }};
}

}  // namespace larkspin::audio_format::wavpack
