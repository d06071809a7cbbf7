/*
 * Decides from a few header bytes whether a stream of a given format starts at the view. The
 * checks only look at the bytes they are handed and keep no state. Most test a signature and a few
 * fields; the MPEG audio and ADTS checks, whose sync patterns are short and turn up in other data,
 * also compute the frame's length and test the header that should follow it.
 */
#include "core/media/probe_checks.hpp"

#include <algorithm>
#include <cstring>

#include "core/io/byte_order.hpp"
#include "core/media/ffmpeg/entries.hpp"

namespace larkspin::media {

namespace {
constexpr std::uint8_t kClaim = 255;

Claim claim() { return std::optional<std::uint8_t>(kClaim); }
Claim no_claim() { return std::optional<std::uint8_t>(); }
// Unlike no_claim(), this is an error: Probe::claim_at passes it up and the search ends instead of
// trying the next entry.
tl::unexpected<Error> out_of_bounds() { return tl::unexpected(Error::unexpected_eof("out of bounds")); }

bool equals(std::span<const std::uint8_t> view, std::size_t at, const char* text) {
    std::size_t n = std::strlen(text);
    return view.size() >= at + n && std::memcmp(view.data() + at, text, n) == 0;
}

using io::be32;

// Version bits 00 (2.5), 10 (2), 11 (1); layer bits 01 (III), 10 (II), 11 (I).
int mpeg_layer(std::uint32_t h) {
    int bits = static_cast<int>((h >> 17) & 3);
    return bits == 0 ? 0 : 4 - bits;
}

bool same_stream(std::uint32_t a, std::uint32_t b) {
    // Sync, version, layer and sample-rate index must agree between frames.
    constexpr std::uint32_t kMask = 0xFFFE0C00;
    return (a & kMask) == (b & kMask);
}
}  // namespace

std::size_t mpeg_frame_length(std::uint32_t h) {
    if ((h & 0xFFE00000) != 0xFFE00000) return 0;
    int version = static_cast<int>((h >> 19) & 3);  // 0: 2.5, 2: 2, 3: 1
    int layer = mpeg_layer(h);
    int bitrate_index = static_cast<int>((h >> 12) & 15);
    int rate_index = static_cast<int>((h >> 10) & 3);
    int padding = static_cast<int>((h >> 9) & 1);
    // Besides refusing reserved values and free format, this keeps the table lookups below in
    // range: rate index 3, bitrate index 15 and layer 0 have no entry.
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return 0;
    if ((h & 3) == 2) return 0;  // reserved emphasis
    static constexpr int kRates[3] = {44100, 48000, 32000};
    static constexpr int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    bool lsf = version != 3;
    // The lower versions halve and quarter the rates: 44100 becomes 22050 for version 2 and 11025
    // for 2.5.
    int rate = kRates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    int bitrate = kBitrates[lsf ? 1 : 0][layer - 1][bitrate_index] * 1000;
    if (layer == 1) return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
    // Layer III frames of the lower versions hold half as many samples, hence 72 in place of 144.
    if (layer == 3 && lsf) return static_cast<std::size_t>(72 * bitrate / rate + padding);
    // Header 0xFFFB9000 is version 1, Layer III, 128000 bit/s at 44100 Hz: 144 * 128000 / 44100
    // rounds down to 417 bytes, 418 with padding.
    return static_cast<std::size_t>(144 * bitrate / rate + padding);
}

Claim mpeg_audio_check(std::span<const std::uint8_t> view, int layer) {
    if (view.size() < 4) return no_claim();
    std::uint32_t h = be32(view, 0);
    std::size_t len = mpeg_frame_length(h);
    if (len == 0 || mpeg_layer(h) != layer) return no_claim();
    // When the view ends before the next header, the first one alone decides.
    if (view.size() >= len + 4) {
        std::uint32_t next = be32(view, len);
        if (!same_stream(h, next) || mpeg_frame_length(next) == 0) return no_claim();
    }
    return claim();
}

Claim adts_check(std::span<const std::uint8_t> view) {
    auto header_ok = [](std::span<const std::uint8_t> v, std::size_t at) -> std::size_t {
        if (v.size() < at + 7) return 0;
        // The mask leaves out the MPEG version bit and the lowest bit, which tells whether a CRC
        // is absent; both values of each are valid.
        if (v[at] != 0xFF || (v[at + 1] & 0xF6) != 0xF0) return 0;  // sync, layer 00
        int rate_index = (v[at + 2] >> 2) & 15;
        if (rate_index > 12) return 0;
        // The 13-bit frame length, header included, is spread over three bytes: 2 bits, 8 bits,
        // then 3 bits. Low bits 0, then 0x2E and 0x60, give 46 * 8 + 3 = 371.
        std::size_t len = ((std::size_t{v[at + 3]} & 3) << 11) | (std::size_t{v[at + 4]} << 3) | (v[at + 5] >> 5);
        // A frame with a CRC has a 9-byte header, and a length that leaves no payload is refused.
        std::size_t header = (v[at + 1] & 1) ? 7 : 9;
        return len > header ? len : 0;
    };
    std::size_t len = header_ok(view, 0);
    if (len == 0) return no_claim();
    // Room for a full 7-byte header is required first, so a 0 from header_ok below means a bad
    // header and not a short view.
    if (view.size() >= len + 7) {
        if (header_ok(view, len) == 0) return no_claim();
        // The next frame keeps the profile, rate and channel configuration.
        if ((view[2] & 0xFD) != (view[len + 2] & 0xFD) || (view[3] & 0xC0) != (view[len + 3] & 0xC0)) return no_claim();
    }
    return claim();
}

Claim flac_check(std::span<const std::uint8_t> view) {
    if (!equals(view, 0, "fLaC")) return no_claim();
    // The first metadata block is the stream information (type 0).
    if (view.size() >= 5 && (view[4] & 0x7F) != 0) return no_claim();
    return claim();
}

Claim mp4_check(std::span<const std::uint8_t> view) {
    if (view.size() < 8) return out_of_bounds();
    static constexpr const char* kAtoms[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};
    bool known = false;
    for (const char* a : kAtoms) known = known || equals(view, 4, a);
    if (!known) return no_claim();
    std::uint32_t size = be32(view, 0);
    // 0: to the end of the file; 1: a 64-bit size follows; otherwise at least the header.
    if (size != 0 && size != 1 && size < 8) return no_claim();
    return claim();
}

Claim wave_check(std::span<const std::uint8_t> view) {
    if (view.size() < 12) return out_of_bounds();
    bool riff = equals(view, 0, "RIFF") || equals(view, 0, "RIFX") || equals(view, 0, "RF64") || equals(view, 0, "BW64");
    // The size in bytes 4 to 7 is not examined, so it cannot cause a refusal.
    if (!riff || !equals(view, 8, "WAVE")) return no_claim();
    // The first chunk's id is four printable characters ("fmt ", "JUNK", "ds64",
    // ...); zeros there would have the demuxer walk them as empty chunks, eight
    // bytes and a look at the file's size each, to the end of the file.
    if (view.size() < 16) return claim();
    const bool printable =
        std::all_of(view.begin() + 12, view.begin() + 16, [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
    return printable ? claim() : no_claim();
}

Claim ogg_check(std::span<const std::uint8_t> view) {
    if (view.size() < 27) return out_of_bounds();
    if (!equals(view, 0, "OggS") || view[4] != 0) return no_claim();  // stream structure version 0
    // Only flags 1, 2 and 4 are defined: 0x06 passes, 0x08 is refused.
    return (view[5] & ~0x07) == 0 ? claim() : no_claim();
}

Claim id3v1_check(std::span<const std::uint8_t> view) {
    if (view.size() < 128) return no_claim();  // a tag of 128 bytes always ends a stream
    return equals(view, 0, "TAG") ? claim() : no_claim();
}

Claim ape_tag_check(std::span<const std::uint8_t> view, int version) {
    if (view.size() < 32) return no_claim();
    if (!equals(view, 0, "APETAGEX")) return no_claim();
    // Little-endian, so version 2000 is stored as D0 07 00 00. The top byte is widened to unsigned
    // first so that its shift cannot reach an int's sign bit.
    std::uint32_t v = view[8] | (view[9] << 8) | (view[10] << 16) | (std::uint32_t{view[11]} << 24);
    return v == static_cast<std::uint32_t>(version * 1000) ? claim() : no_claim();
}

Claim id3v2_check(std::span<const std::uint8_t> view) {
    if (view.size() < 10) return no_claim();
    if (!equals(view, 0, "ID3") || view[3] < 2 || view[3] > 4 || view[3] == 0xFF) return no_claim();
    for (int i = 6; i < 10; ++i)
        if (view[i] & 0x80) return no_claim();  // sizes are sync-safe
    return claim();
}

Result<std::optional<std::uint8_t>> aiff_check(std::span<const std::uint8_t> at_marker) {
    if (at_marker.size() < 12) return out_of_bounds();
    if (equals(at_marker, 0, "FORM") && (equals(at_marker, 8, "AIFF") || equals(at_marker, 8, "AIFC"))) return claim();
    return no_claim();
}

}  // namespace larkspin::media
