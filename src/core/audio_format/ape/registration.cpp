/*
 * Connects Monkey's Audio to the framework through a probe entry and a codec entry. The probe
 * entry pairs two four-byte markers with probe_check, which scores the bytes found there 255 or
 * gives no score, and with a factory that hands the source to ApeReader and passes its error on
 * unchanged.
 */
#include "core/audio_format/ape/registration.hpp"

#include "core/audio_format/ape/ape_decoder.hpp"
#include "core/audio_format/ape/ape_reader.hpp"

namespace larkspin::audio_format::ape {

namespace {

// Little-endian read without a bounds test, so the span must hold at + 2 bytes; the 12-byte test
// in probe_check covers its reads, the last of which ends at byte 11.
std::uint16_t le16(std::span<const std::uint8_t> v, std::size_t at) {
    return static_cast<std::uint16_t>(v[at] | (v[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> v, std::size_t at) {
    return std::uint32_t{v[at]} | (std::uint32_t{v[at + 1]} << 8) | (std::uint32_t{v[at + 2]} << 16) |
           (std::uint32_t{v[at + 3]} << 24);
}

// Copies exactly four characters, so the space in "MAC " counts and the terminating null stays
// out.
std::vector<std::uint8_t> bytes_of(const char* text) { return {text, text + 4}; }

}  // namespace

media::Result<std::optional<std::uint8_t>> probe_check(std::span<const std::uint8_t> at_marker) {
    if (at_marker.size() < 12) return tl::unexpected(media::Error::unexpected_eof("out of bounds"));
    const std::uint16_t version = le16(at_marker, 4);
    if (version < 3000 || version > 9999) return std::optional<std::uint8_t>();
    bool claims = false;
    // The version decides which field is tested: 3970 with level 2000 at byte 6 is claimed, while
    // 3990 ignores that field and needs a length such as 52 at byte 8.
    if (version < 3980) {
        const std::uint16_t level = le16(at_marker, 6);
        claims = level == 1000 || level == 2000 || level == 3000 || level == 4000 || level == 5000;
    } else {
        const std::uint32_t descriptor = le32(at_marker, 8);
        claims = descriptor >= 52 && descriptor <= 1024;
    }
    return claims ? std::optional<std::uint8_t>(255) : std::optional<std::uint8_t>();
}

void register_ape(media::Probe& probe) {
    media::ProbeEntry entry;
    entry.kind = media::ProbeKind::FormatReader;
    entry.id = kFormatId;
    entry.short_name = "ape";
    entry.long_name = "Monkey's Audio";
    entry.extensions = {"ape"};
    entry.mime_types = {"audio/ape", "audio/x-ape", "audio/x-monkeys-audio"};
    entry.markers = {bytes_of("MAC "), bytes_of("MACF")};
    entry.check = &probe_check;
    entry.format_factory = [](std::unique_ptr<media::MediaSource> source,
                              media::FormatOptions options) -> media::Result<std::unique_ptr<media::FormatReader>> {
        auto reader = ApeReader::create(std::move(source), std::move(options));
        if (!reader) return tl::unexpected(reader.error());
        return std::unique_ptr<media::FormatReader>(std::move(*reader));
    };
    probe.register_entry(media::ProbeTier::Standard, std::move(entry));
}

media::CodecEntry ape_codec_entry() { return {ApeDecoder::info(), &ApeDecoder::create}; }

}  // namespace larkspin::audio_format::ape
