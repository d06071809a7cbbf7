/*
 * Builds a FormatRead for raw AAC and DSD audio from two views of the same bytes: direct reads of
 * `source` find offsets and audio properties, while TagLib parses the tags through a
 * StreamOnlyFile over `stream`. Both views may move one shared position, so raw_bytes_at seeks to
 * an absolute offset before each read. `valid` depends on the audio part alone; tags are collected
 * even when it stays false, because the relaxed mode of reader_read can still return them.
 */
#include "core/scanner/tags/taglib_raw_id3.hpp"
#include "core/scanner/tags/stream_only_file.hpp"

#include <array>
#include <cstring>
#include <optional>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/tfile.h>

#include "core/audio_format/dsd/parser.hpp"
#include "core/io/byte_order.hpp"
#include "core/io/id3v2_bytes.hpp"
#include "core/scanner/tags/dsd_tag_offset.hpp"
#include "core/scanner/tags/taglib_id3.hpp"

namespace larkspin::scanner::tags {
namespace {

// Stops the frame walk of a damaged raw AAC file that never loses sync.
constexpr std::uint64_t kRawMaxAdtsFrames = 4'000'000;
constexpr std::array<std::uint32_t, 13> kRawAdtsRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                     22050, 16000, 12000, 11025, 8000,  7350};

// Succeeds only when the whole of `out` was filled, so a short read at the end of the file counts
// as a failure; that is how the ADTS walk ends after the last frame.
bool raw_bytes_at(media::ReadSeek& source, std::uint64_t at, std::span<std::uint8_t> out) {
    if (!source.seek(media::Whence::Start, static_cast<std::int64_t>(at))) return false;
    auto got = media::read_fully(source, out);
    return got && *got == out.size();
}

void raw_add_id3v2_at(FileTags& out, StreamOnlyFile& file, media::ReadSeek& source, std::uint64_t at) {
    std::array<std::uint8_t, 3> magic{};
    if (!raw_bytes_at(source, at, magic) || std::memcmp(magic.data(), "ID3", 3) != 0) return;
    TagLib::ID3v2::Tag tag(&file, static_cast<long>(at));
    if (tag.header()->tagSize() > 0) out.tags.push_back(id3v2_to_tag(tag));
}

struct AdtsWalk {
    std::uint64_t frames = 0;
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
};

// Hops from header to header by each frame's own length without reading the payload. The first
// short, unsynchronised or invalid header ends the walk, and the totals gathered so far are
// returned.
AdtsWalk raw_walk_adts(media::ReadSeek& source, std::uint64_t start) {
    AdtsWalk walk;
    std::uint64_t at = start;
    std::array<std::uint8_t, 7> h{};
    while (walk.frames < kRawMaxAdtsFrames && raw_bytes_at(source, at, h)) {
        // The mask skips the MPEG version bit and the CRC bit, so 0xF0, 0xF1, 0xF8 and 0xF9 all
        // pass as the second byte.
        if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) break;
        // The 13-bit length spans three bytes and includes the header: low bits 0 of h[3], h[4] =
        // 0x2E and h[5] = 0xE0 give 46 * 8 + 7 = 375.
        const std::uint32_t length = ((h[3] & 0x03u) << 11) | (std::uint32_t{h[4]} << 3) | (h[5] >> 5);
        const unsigned rate_index = (h[2] >> 2) & 0x0F;
        // A length below the 7 header bytes cannot be a frame, and a zero would keep the walk on
        // the same spot until the frame cap.
        if (length < 7 || rate_index >= kRawAdtsRates.size()) break;
        if (walk.frames == 0) {
            walk.rate = kRawAdtsRates[rate_index];
            walk.channels = static_cast<std::uint8_t>(((h[2] & 0x01) << 2) | (h[3] >> 6));
        }
        // The low two bits hold the number of 1024-sample blocks minus one: 0 adds 1024 samples, 3
        // adds 4096.
        walk.samples += 1024u * ((h[6] & 0x03u) + 1);
        walk.bytes += length;
        ++walk.frames;
        at += length;
    }
    return walk;
}

void raw_dsd_properties(FileTags& out, const dsd::DsdHeader& header) {
    if (header.sample_rate == 0) return;
    // The product is taken in 128 bits so that a huge sample count from a damaged header cannot
    // wrap before the division.
    out.properties.duration_ms =
        static_cast<std::uint64_t>(static_cast<unsigned __int128>(header.sample_count) * 1000 / header.sample_rate);
    out.properties.sample_rate = header.sample_rate;
    out.properties.channels = header.channel_count;
    out.properties.bit_depth = 1;
    out.properties.bitrate_kbps = static_cast<std::uint32_t>(std::uint64_t{header.sample_rate} * header.channel_count / 1000);
}

// The offset of a DSDIFF file's top-level "ID3 " chunk body.
}  // namespace

FormatRead read_raw_aac(TagLib::IOStream& stream, media::ReadSeek& source) {
    StreamOnlyFile file(&stream);
    FormatRead read{{FileType::Aac, {}, {}, {}}, false};
    std::uint64_t audio = 0;
    std::array<std::uint8_t, 10> head{};
    if (raw_bytes_at(source, 0, head) && std::memcmp(head.data(), "ID3", 3) == 0) {
        // The stored tag size leaves out the 10-byte header and the optional 10-byte footer: size
        // 1000 puts the audio at 1010, or at 1020 with the footer flag set.
        audio = 10 + std::uint64_t{tagio::syncsafe_u32(head.data() + 6)} + ((head[5] & 0x10) != 0 ? 10 : 0);
        raw_add_id3v2_at(read.tags, file, source, 0);
    }
    const AdtsWalk walk = raw_walk_adts(source, audio);
    read.valid = walk.frames > 0;
    if (walk.frames > 0 && walk.rate > 0) {
        read.tags.properties.sample_rate = walk.rate;
        if (walk.channels > 0) read.tags.properties.channels = walk.channels;
        read.tags.properties.duration_ms = walk.samples * 1000 / walk.rate;
        // 100 frames of 375 bytes and 1024 samples at 44100 Hz give 37500 * 8 * 44100 / 102400 /
        // 1000 = 129 kbps.
        if (walk.samples > 0)
            read.tags.properties.bitrate_kbps = static_cast<std::uint32_t>(walk.bytes * 8 * walk.rate / walk.samples / 1000);
    }
    // An ID3v1 tag may close the file.
    const auto length = stream.length();
    if (length >= 128) {
        std::array<std::uint8_t, 3> magic{};
        if (raw_bytes_at(source, static_cast<std::uint64_t>(length - 128), magic) && std::memcmp(magic.data(), "TAG", 3) == 0) {
            TagLib::ID3v1::Tag v1(&file, length - 128);
            read.tags.tags.push_back(id3v1_to_tag(v1));
        }
    }
    return read;
}

FormatRead read_dsd(Container container, TagLib::IOStream& stream, media::ReadSeek& source) {
    StreamOnlyFile file(&stream);
    const bool dff = container == Container::Dff;
    FormatRead read{{FileType::Custom, dff ? "DSDIFF" : "DSF", {}, {}}, false};
    auto header = dff ? dsd::parse_dff_header(source) : dsd::parse_dsf_header(source);
    if (header) {
        read.valid = true;
        raw_dsd_properties(read.tags, *header);
    }
    // Tried even when the header failed to parse, so a damaged audio part does not cost the file
    // its tag.
    if (auto at = dff ? dff_id3_offset(source) : dsf_id3_offset(source)) raw_add_id3v2_at(read.tags, file, source, *at);
    return read;
}

}  // namespace larkspin::scanner::tags
