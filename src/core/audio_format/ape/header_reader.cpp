/*
 * Parses the front of a Monkey's Audio stream into an ApeStreamInfo. read_header drives the work:
 * it measures the source, steps past a leading ID3v2 tag, searches for the magic, then branches on
 * the version to one of two layouts. The helpers share the source's read position and each
 * continues where the last one stopped, so their order is part of the format. Claimed sizes and
 * frame figures are checked before the seek table and WAV header are read. Implausible content
 * gives the single refused() error, while source errors in the layout readers are passed on
 * unchanged.
 */
#include "core/audio_format/ape/header_reader.hpp"
#include "core/io/id3v2_bytes.hpp"

#include <array>
#include <cstring>
#include <span>

#include "core/media/claimed_read.hpp"

namespace larkspin::audio_format::ape {

namespace {

constexpr std::uint64_t kMagicSearch = 1'048'576;
constexpr std::uint16_t kNewLayoutVersion = 3980;
constexpr std::uint32_t kDescriptorBytes = 52;
constexpr std::uint32_t kHeaderBytes = 24;
constexpr std::uint32_t kMaxSeekTableBytes = 4'000'004;  // new layout: refused at this size and above
// Counts entries, not bytes, and the limit itself is allowed: 1,000,000 entries make 4,000,000
// bytes, and one more would make 4,000,004, the size the new layout refuses.
constexpr std::uint32_t kMaxOldSeekEntries = 1'000'000;
constexpr std::uint32_t kMaxWavHeader = 8 * 1024 * 1024;

// Old-layout format flags.
constexpr std::uint16_t kFlag8Bit = 0x1;
constexpr std::uint16_t kFlagPeakLevel = 0x4;
constexpr std::uint16_t kFlag24Bit = 0x8;
constexpr std::uint16_t kFlagSeekElements = 0x10;
constexpr std::uint16_t kFlagCreateWavHeader = 0x20;

tl::unexpected<media::Error> refused() { return tl::unexpected(media::Error::decode(kInvalidFileHeader)); }

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened to unsigned 32 bits before shifting; a plain int would have the top
    // byte shifted into its sign bit.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

bool is_magic(const std::uint8_t* p) { return std::memcmp(p, "MAC ", 4) == 0 || std::memcmp(p, "MACF", 4) == 0; }

media::Result<void> seek_to(media::MediaSource& source, std::uint64_t pos) {
    auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(pos));
    if (!at) return tl::unexpected(at.error());
    return {};
}

media::Result<void> skip(media::MediaSource& source, std::uint64_t n) {
    if (n == 0) return {};
    auto at = source.seek(media::Whence::Current, static_cast<std::int64_t>(n));
    if (!at) return tl::unexpected(at.error());
    return {};
}

// Where the Monkey's Audio data starts: after a leading ID3v2 tag (its footer,
// or the zero padding behind it), else at 0. A failed look means no tag.
media::Result<std::uint64_t> data_start(media::MediaSource& source) {
    std::array<std::uint8_t, 10> tag{};
    if (!source.read_exact(tag) || std::memcmp(tag.data(), "ID3", 3) != 0) return 0;
    // The tag size is stored with 7 bits per byte and leaves out the 10-byte tag header: bytes 00
    // 00 02 01 give 2 * 128 + 1 = 257.
    std::uint64_t size = tagio::syncsafe_u32(tag.data() + 6);
    // With a footer, 10 bytes of header and 10 of footer are added, so a size of 257 puts the data
    // at 277. No padding is looked for in this case.
    if (tag[5] & 0x10) return size + 20;
    if (auto at = seek_to(source, size + 10); !at) return tl::unexpected(at.error());
    std::uint64_t zeros = 0;
    for (;;) {
        std::array<std::uint8_t, 1> byte{};
        auto got = source.read(byte);
        // The byte that ends the run has already been consumed, which does no harm because
        // find_magic seeks to the returned position itself.
        if (!got || *got == 0 || byte[0] != 0) break;
        ++zeros;
    }
    return size + 10 + zeros;
}

// The position of "MAC " or "MACF" at most 1 MiB after `from`; none when the
// search gives up (not found, or a read failed).
media::Result<std::optional<std::uint64_t>> find_magic(media::MediaSource& source, std::uint64_t from) {
    // An absolute seek is needed since data_start leaves the source at varying places, for example
    // 10 bytes in when there was no tag.
    if (auto at = seek_to(source, from); !at) return tl::unexpected(at.error());
    std::array<std::uint8_t, 4> window{};
    if (!source.read_exact(window)) return std::optional<std::uint64_t>();
    for (std::uint64_t offset = 0; offset < kMagicSearch; ++offset) {
        // The window holds the four bytes at `from + offset`. It is tested before the next byte is
        // read, so a magic in the file's last four bytes is still found.
        if (is_magic(window.data())) return std::optional<std::uint64_t>(from + offset);
        std::array<std::uint8_t, 1> next{};
        auto got = source.read(next);
        if (!got || *got == 0) break;
        std::memmove(window.data(), window.data() + 1, 3);
        window[3] = next[0];
    }
    return std::optional<std::uint64_t>();
}

// Rebuilds 64-bit offsets from 32-bit entries, relying on offsets that never decrease: an entry
// smaller than the one before it means the stored value wrapped. Entries 4294967000 and 500 become
// 4294967000 and 4294967796. Equal neighbours don't count as a wrap, and a tail shorter than 4
// bytes is ignored.
std::vector<std::uint64_t> widen_seek_table(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint64_t> table;
    table.reserve(raw.size() / 4);
    std::uint64_t wraps = 0;
    std::uint32_t before = 0;
    for (std::size_t at = 0; at + 4 <= raw.size(); at += 4) {
        std::uint32_t entry = le32(raw.data() + at);
        if (!table.empty() && entry < before) wraps += std::uint64_t{1} << 32;
        table.push_back(wraps + entry);
        before = entry;
    }
    return table;
}

// The seek table must fit in the file (checked only when its length is known).
bool seek_table_fits(const ApeStreamInfo& info, std::uint64_t table_bytes) {
    return info.file_length == 0 || info.file_length / 4 >= table_bytes / 4;
}

// Guards the figures that later block arithmetic rests on. A final frame may be as long as a full
// one but not longer, and compression levels from 5000 up are allowed ten times the frame size.
bool frame_shape_acceptable(const ApeStreamInfo& info) {
    if (info.channels < 1 || info.channels > 32) return false;
    if (info.blocks_per_frame == 0) return false;
    std::uint32_t limit = info.compression_level >= 5000 ? 10'000'000 : 1'000'000;
    if (info.blocks_per_frame > limit) return false;
    return info.final_frame_blocks <= info.blocks_per_frame;
}

media::Result<void> read_new_layout(media::MediaSource& source, ApeStreamInfo& info,
                                    std::uint32_t& seek_table_bytes, std::uint32_t& wav_header_bytes) {
    // The magic and the version (the descriptor's first 6 bytes) are already read.
    std::array<std::uint8_t, kDescriptorBytes> descriptor{};
    // Reading into the array from index 6 keeps the offsets below equal to those in the stored
    // descriptor.
    if (auto ok = source.read_exact(std::span(descriptor).subspan(6)); !ok) return ok;
    const std::uint8_t* d = descriptor.data();
    std::uint32_t descriptor_bytes = le32(d + 8);
    std::uint32_t header_bytes = le32(d + 12);
    seek_table_bytes = le32(d + 16);
    wav_header_bytes = le32(d + 20);
    info.frame_data_bytes = std::uint64_t{le32(d + 24)} | (std::uint64_t{le32(d + 28)} << 32);
    info.terminating_bytes = le32(d + 32);
    // A descriptor that claims more than 52 bytes has the surplus skipped so that the header read
    // starts in the right place; a smaller claim changes nothing. The header's own size is treated
    // likewise.
    if (descriptor_bytes > kDescriptorBytes) {
        if (auto ok = skip(source, descriptor_bytes - kDescriptorBytes); !ok) return ok;
    }

    auto header = media::read_exact_bytes(source, kHeaderBytes);
    if (!header) return tl::unexpected(header.error());
    const std::uint8_t* h = header->data();
    info.compression_level = le16(h);
    info.format_flags = le16(h + 2);
    info.blocks_per_frame = le32(h + 4);
    info.final_frame_blocks = le32(h + 8);
    info.total_frames = le32(h + 12);
    info.bits_per_sample = le16(h + 16);
    info.channels = le16(h + 18);
    info.sample_rate = le32(h + 20);
    if (header_bytes > kHeaderBytes) {
        if (auto ok = skip(source, header_bytes - kHeaderBytes); !ok) return ok;
    }
    return {};
}

// Sizes needed to read the variable-length pieces that follow the old header.
struct OldLayoutExtras {
    std::uint32_t seek_entries = 0;
    std::uint32_t wav_header_bytes = 0;
};

media::Result<OldLayoutExtras> read_old_layout(media::MediaSource& source, ApeStreamInfo& info) {
    auto header = media::read_exact_bytes(source, 26);  // the 32-byte header after magic and version
    if (!header) return tl::unexpected(header.error());
    const std::uint8_t* h = header->data();
    info.compression_level = le16(h);
    info.format_flags = le16(h + 2);
    info.channels = le16(h + 4);
    info.sample_rate = le32(h + 6);
    std::uint32_t wav_header_bytes = le32(h + 10);
    info.terminating_bytes = le32(h + 14);
    info.total_frames = le32(h + 18);
    info.final_frame_blocks = le32(h + 22);
    info.frame_data_bytes = 0;

    // The two optional 4-byte fields lie in this order after the header, so the peak level must be
    // passed before the entry count can be read.
    if (info.format_flags & kFlagPeakLevel) {
        if (auto ok = skip(source, 4); !ok) return tl::unexpected(ok.error());
    }
    // Without a stored count, the table has one entry per frame.
    std::uint32_t seek_entries = info.total_frames;
    if (info.format_flags & kFlagSeekElements) {
        auto count = media::read_exact_bytes(source, 4);
        if (!count) return tl::unexpected(count.error());
        seek_entries = le32(count->data());
    }
    // The 8-bit flag wins if both are set; neither means 16 bits.
    info.bits_per_sample = (info.format_flags & kFlag8Bit) ? 8 : (info.format_flags & kFlag24Bit) ? 24 : 16;
    // The old layout does not store the frame size; it follows from the version.
    if (info.version >= 3950) {
        info.blocks_per_frame = 294'912;
    } else if (info.version >= 3900 || (info.version >= 3800 && info.compression_level >= 4000)) {
        info.blocks_per_frame = 73'728;
    } else {
        info.blocks_per_frame = 9'216;
    }
    OldLayoutExtras extras;
    extras.seek_entries = seek_entries;
    // When this flag is set the stored length is disregarded and no WAV header bytes are read, so
    // the seek table is next.
    extras.wav_header_bytes = (info.format_flags & kFlagCreateWavHeader) ? 0 : wav_header_bytes;
    return extras;
}

media::Result<void> read_wav_header(media::MediaSource& source, ApeStreamInfo& info, std::uint32_t bytes) {
    auto wav = media::read_exact_bytes(source, bytes);
    if (!wav) return tl::unexpected(wav.error());
    info.wav_header = std::move(*wav);
    return {};
}

media::Result<void> read_seek_table(media::MediaSource& source, ApeStreamInfo& info, std::uint64_t bytes) {
    auto raw = media::read_exact_bytes(source, bytes);
    if (!raw) return tl::unexpected(raw.error());
    info.seek_table = widen_seek_table(*raw);
    return {};
}

}  // namespace

media::Result<ApeStreamInfo> read_header(media::MediaSource& source) {
    ApeStreamInfo info;
    // The end position serves as the file length, and 0 is taken as unknown by seek_table_fits.
    // The seek back to 0 matters because data_start reads from the current position.
    auto end = source.seek(media::Whence::End, 0);
    if (!end) return tl::unexpected(end.error());
    info.file_length = *end;
    if (auto ok = seek_to(source, 0); !ok) return tl::unexpected(ok.error());

    auto start = data_start(source);
    if (!start) return tl::unexpected(start.error());
    auto magic_at = find_magic(source, *start);
    if (!magic_at) return tl::unexpected(magic_at.error());
    // The position is narrowed to 32 bits just below, so anything larger is refused first.
    if (!*magic_at || **magic_at > UINT32_MAX) return refused();
    info.junk_length = static_cast<std::uint32_t>(**magic_at);

    if (auto ok = seek_to(source, info.junk_length); !ok) return tl::unexpected(ok.error());
    auto lead = media::read_exact_bytes(source, 6);
    if (!lead) return tl::unexpected(lead.error());
    info.version = le16(lead->data() + 4);

    if (info.version >= kNewLayoutVersion) {
        std::uint32_t table_bytes = 0;
        std::uint32_t wav_bytes = 0;
        if (auto ok = read_new_layout(source, info, table_bytes, wav_bytes); !ok) return tl::unexpected(ok.error());
        if (table_bytes >= kMaxSeekTableBytes || !seek_table_fits(info, table_bytes)) return refused();
        if (wav_bytes > kMaxWavHeader || !frame_shape_acceptable(info)) return refused();
        // Here the seek table precedes the WAV header; in the old layout it follows it. Swapping
        // the calls would fill each field with the other's bytes.
        if (auto ok = read_seek_table(source, info, table_bytes); !ok) return tl::unexpected(ok.error());
        if (auto ok = read_wav_header(source, info, wav_bytes); !ok) return tl::unexpected(ok.error());
    } else {
        auto extras = read_old_layout(source, info);
        if (!extras) return tl::unexpected(extras.error());
        std::uint64_t table_bytes = std::uint64_t{extras->seek_entries} * 4;
        // Zero frames is refused only in this layout; the new one accepts it and ends with zero
        // blocks.
        if (info.total_frames == 0 || extras->seek_entries > kMaxOldSeekEntries) return refused();
        if (!seek_table_fits(info, table_bytes)) return refused();
        if (extras->wav_header_bytes > kMaxWavHeader || !frame_shape_acceptable(info)) return refused();
        if (auto ok = read_wav_header(source, info, extras->wav_header_bytes); !ok) return tl::unexpected(ok.error());
        if (auto ok = read_seek_table(source, info, table_bytes); !ok) return tl::unexpected(ok.error());
    }

    // Every frame but the last is full: 3 frames of 73,728 with 1,000 in the last give 2 * 73,728
    // + 1,000 = 148,456. The zero case is separate because `total_frames - 1` would wrap around.
    info.total_blocks = info.total_frames == 0
                            ? 0
                            : std::uint64_t{info.total_frames - 1} * info.blocks_per_frame + info.final_frame_blocks;
    // Bytes in one block across all channels: 16-bit stereo gives 2 * 2 = 4.
    info.block_align = static_cast<std::uint16_t>(info.channels * (info.bits_per_sample / 8));
    return info;
}

}  // namespace larkspin::audio_format::ape
