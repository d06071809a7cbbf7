/*
 * Picks the container by comparing magic bytes, first at the start of the source and, when an
 * ID3v2 tag leads, again just behind it. Signatures with a fixed text are tried before the bare
 * MPEG or ADTS sync pattern, which is the weakest evidence. The extension lookup is independent of
 * the content check and does no I/O, so the caller decides when to fall back on it.
 */
#include "core/scanner/tags/taglib_detect.hpp"

#include <array>
#include <cstring>
#include <string>

#include "core/base/strings.hpp"
#include "core/io/id3v2_bytes.hpp"

namespace larkspin::scanner::tags {
namespace {

constexpr std::size_t kDetectHeadBytes = 128;

// The length check comes first, so a magic reaching past the bytes read is a mismatch and not an
// overread.
bool detect_starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view magic) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The codec of an Ogg stream from the first packet of its first page.
std::optional<Container> detect_ogg_codec(std::span<const std::uint8_t> head) {
    if (head.size() < 27) return std::nullopt;
    const std::size_t segments = head[26];
    // The page header is 27 bytes, its last one counting the segment table that follows. With one
    // segment the packet starts at 28; a table that runs past the bytes read matches no codec.
    const std::size_t packet = 27 + segments;
    if (detect_starts_with(head, packet, "\x01vorbis")) return Container::Vorbis;
    if (detect_starts_with(head, packet, "OpusHead")) return Container::Opus;
    if (detect_starts_with(head, packet, "Speex   ")) return Container::Speex;
    // The literal is split because F is a hex digit and would otherwise be taken into the escape.
    if (detect_starts_with(head, packet, "\x7F" "FLAC")) return Container::OggFlac;
    return std::nullopt;
}

// An MPEG audio frame header (layer I to III) or an ADTS header (layer bits 0).
std::optional<Container> detect_frame_sync(std::span<const std::uint8_t> head) {
    // The sync is eleven set bits: all of the first byte and the top three of the second.
    if (head.size() < 4 || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) return std::nullopt;
    const unsigned layer = (head[1] >> 1) & 0x03;
    // ADTS needs a twelfth sync bit: FF F1 is AAC, while FF E1 is nothing.
    if (layer == 0) return (head[1] & 0xF0) == 0xF0 ? std::optional(Container::Aac) : std::nullopt;
    const unsigned version = (head[1] >> 3) & 0x03;
    const unsigned bitrate = head[2] >> 4;
    const unsigned rate = (head[2] >> 2) & 0x03;
    // These values are reserved or invalid in MPEG audio, and refusing them cuts false matches. FF
    // FB 90 passes with version 3, bitrate index 9 and rate index 0.
    if (version == 1 || bitrate == 0x0F || rate == 0x03) return std::nullopt;
    return Container::Mpeg;
}

}  // namespace

media::Result<std::optional<Container>> container_from_content(media::ReadSeek& source) {
    if (auto at = source.seek(media::Whence::Start, 0); !at) return tl::unexpected(at.error());
    std::array<std::uint8_t, kDetectHeadBytes> buffer{};
    auto got = media::read_fully(source, buffer);
    if (!got) return tl::unexpected(got.error());
    std::span<const std::uint8_t> head(buffer.data(), *got);
    std::uint64_t audio_start = 0;
    if (detect_starts_with(head, 0, "ID3") && head.size() >= 10) {
        // The size holds seven bits per byte and leaves out the 10-byte header and the optional
        // footer. Size bytes 00 00 02 01 mean 257, so audio starts at 267, or at 277 with the
        // footer flag.
        audio_start = 10 + std::uint64_t{tagio::syncsafe_u32(head.data() + 6)} + ((head[5] & 0x10) != 0 ? 10 : 0);
        if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(audio_start)); !at)
            return tl::unexpected(at.error());
        buffer.fill(0);
        got = media::read_fully(source, buffer);
        if (!got) return tl::unexpected(got.error());
        // The span is rebuilt because the second read may return fewer bytes than the first.
        head = std::span<const std::uint8_t>(buffer.data(), *got);
    }
    if (detect_starts_with(head, 0, "fLaC")) return Container::Flac;
    // An Ogg page with an unknown codec ends the search here, with none.
    if (detect_starts_with(head, 0, "OggS")) return detect_ogg_codec(head);
    if (detect_starts_with(head, 4, "ftyp")) return Container::Mp4;
    if (detect_starts_with(head, 0, "RIFF") && detect_starts_with(head, 8, "WAVE")) return Container::Wav;
    if (detect_starts_with(head, 0, "FORM") && (detect_starts_with(head, 8, "AIFF") || detect_starts_with(head, 8, "AIFC")))
        return Container::Aiff;
    if (detect_starts_with(head, 0, "MAC ")) return Container::Ape;
    if (detect_starts_with(head, 0, "wvpk")) return Container::WavPack;
    if (detect_starts_with(head, 0, "MPCK") || detect_starts_with(head, 0, "MP+")) return Container::Musepack;
    // These two count only at offset 0, not behind a leading ID3v2 tag.
    if (audio_start == 0 && detect_starts_with(head, 0, "DSD ")) return Container::Dsf;
    if (audio_start == 0 && detect_starts_with(head, 0, "FRM8")) return Container::Dff;
    return detect_frame_sync(head);
}

std::optional<Container> container_from_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only the part after the last dot counts: "a.b.FLAC" gives "flac", and a trailing dot gives
    // an empty extension that matches nothing.
    const std::string ext = base::to_lower_ascii(name.substr(dot + 1));
    if (ext == "mp3" || ext == "mp2" || ext == "mpga") return Container::Mpeg;
    if (ext == "aac") return Container::Aac;
    if (ext == "flac") return Container::Flac;
    if (ext == "ogg" || ext == "oga") return Container::Vorbis;
    if (ext == "opus") return Container::Opus;
    if (ext == "spx") return Container::Speex;
    if (ext == "m4a" || ext == "mp4" || ext == "m4b" || ext == "m4r") return Container::Mp4;
    if (ext == "wav") return Container::Wav;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return Container::Aiff;
    if (ext == "ape") return Container::Ape;
    if (ext == "wv") return Container::WavPack;
    if (ext == "mpc") return Container::Musepack;
    if (ext == "dsf") return Container::Dsf;
    if (ext == "dff") return Container::Dff;
    return std::nullopt;
}

}  // namespace larkspin::scanner::tags
