/*
 * Reads the header of a DSF or DSDIFF file into one DsdHeader and derives the speaker layout from
 * it. DSF is read as a fixed run of little-endian fields, DSDIFF as a walk over big-endian chunks,
 * checked for completeness once the walk ends. Both refuse unsupported rates and channel counts,
 * and DSF also block sizes too large for one playback step. Failed reads and seeks become Io
 * errors, except that a failed read of a top-level chunk id ends the DSDIFF walk.
 */
#include "core/audio_format/dsd/parser.hpp"

#include <string>

#include "core/audio_format/dsd/byte_reader.hpp"

namespace larkspin::dsd {

namespace {
using detail::big_endian;
using detail::is_id;
using detail::little_endian;
using detail::read_array;

// The DSD modes read at most this many bytes per step, in whole frames.
constexpr std::uint64_t kMaxFrameUnit = 65'536;

// Declares var as the whole result, so callers write *var, and returns from the enclosing function
// on failure. It expands to two statements, so it needs braces around it under an if or a loop,
// and each name must be new in its scope.
#define DSD_TRY(var, expr)                                              \
    auto var = (expr);                                                  \
    if (!var) return tl::unexpected(DsdError::io(var.error()))

DsdError unsupported_rate(std::uint32_t rate) { return {DsdError::Kind::UnsupportedSampleRate, {}, {}, rate}; }
DsdError unsupported_channels(std::uint32_t count) { return {DsdError::Kind::UnsupportedChannelCount, {}, {}, count}; }
bool is_supported_channel_count(std::uint32_t count) { return count >= 1 && count <= 8; }

// Rewinds first, so both parsers can be tried in turn on one source. A source shorter than four
// bytes gives an Io error, not BadMagic.
tl::expected<std::array<std::uint8_t, 4>, DsdError> read_magic(media::ReadSeek& source) {
    DSD_TRY(start, source.seek(media::Whence::Start, 0));
    DSD_TRY(magic, read_array<4>(source));
    return *magic;
}

DsdError bad_magic(const std::array<std::uint8_t, 4>& magic) { return {DsdError::Kind::BadMagic, {}, magic, 0}; }
}  // namespace

tl::expected<DsdHeader, DsdError> parse_dsf_header(media::ReadSeek& source) {
    auto magic = read_magic(source);
    if (!magic) return tl::unexpected(magic.error());
    if (!is_id(*magic, "DSD ")) return tl::unexpected(bad_magic(*magic));
    // The seeks are relative, so each skip counts: 4 + 3 x 8 = 28 bytes precede the fmt chunk.
    for (int i = 0; i < 3; ++i) {  // chunk size, file size, metadata pointer
        DSD_TRY(skipped, source.seek(media::Whence::Current, 8));
    }
    DSD_TRY(fmt, read_array<4>(source));
    if (!is_id(*fmt, "fmt ")) return tl::unexpected(DsdError::malformed("missing fmt chunk"));
    DSD_TRY(fmt_size, source.seek(media::Whence::Current, 8));

    // Nine fields are read in file order, 40 bytes in all. Those not needed below still have to be
    // passed over, since the data chunk is looked for right behind them.
    DSD_TRY(version, read_array<4>(source));
    DSD_TRY(format_id, read_array<4>(source));
    DSD_TRY(channel_type, read_array<4>(source));
    DSD_TRY(channel_count, read_array<4>(source));
    DSD_TRY(frequency, read_array<4>(source));
    DSD_TRY(bits, read_array<4>(source));
    DSD_TRY(sample_count, read_array<8>(source));
    DSD_TRY(block_size, read_array<4>(source));
    DSD_TRY(reserved, read_array<4>(source));

    const auto rate = static_cast<std::uint32_t>(little_endian(*frequency));
    const auto channels = static_cast<std::uint32_t>(little_endian(*channel_count));
    if (!is_supported_rate(rate)) return tl::unexpected(unsupported_rate(rate));
    if (!is_supported_channel_count(channels)) return tl::unexpected(unsupported_channels(channels));
    const auto block = static_cast<std::uint32_t>(little_endian(*block_size));
    if (block == 0) return tl::unexpected(DsdError::malformed("block size per channel is 0"));
    // Widened so that a huge block cannot wrap past the limit. Eight channels of 8192 bytes make
    // exactly 65536 and pass; two of 65536 do not.
    if (std::uint64_t{block} * channels > kMaxFrameUnit) {
        return tl::unexpected(DsdError::malformed("block of " + std::to_string(block) + " bytes x " +
                                                  std::to_string(channels) + " channels exceeds " +
                                                  std::to_string(kMaxFrameUnit) + " bytes"));
    }

    DSD_TRY(data, read_array<4>(source));
    if (!is_id(*data, "data")) return tl::unexpected(DsdError::malformed("missing data chunk"));
    DSD_TRY(data_size, read_array<8>(source));
    // A seek of zero only reports the position, 28 + 52 + 12 = 92 for a file that gets this far.
    DSD_TRY(data_offset, source.seek(media::Whence::Current, 0));

    const std::uint64_t chunk_size = little_endian(*data_size);
    DsdHeader header;
    header.channel_info = static_cast<std::uint32_t>(little_endian(*channel_type));
    header.block_size = block;
    header.sample_count = little_endian(*sample_count);
    header.data_offset = *data_offset;
    // The stored size includes the chunk's own 12-byte header. A smaller value gives 0 instead of
    // wrapping to a huge length.
    header.data_length = chunk_size < 12 ? 0 : chunk_size - 12;
    header.sample_rate = rate;
    header.channel_count = static_cast<std::uint8_t>(channels);
    header.layout = layout_for_channels(channels);
    header.is_dff = false;
    header.lsb_first = true;
    return header;
}

tl::expected<DsdHeader, DsdError> parse_dff_header(media::ReadSeek& source) {
    auto magic = read_magic(source);
    if (!magic) return tl::unexpected(magic.error());
    if (!is_id(*magic, "FRM8")) return tl::unexpected(bad_magic(*magic));
    DSD_TRY(form_size, read_array<8>(source));
    DSD_TRY(form_type, read_array<4>(source));
    if (!is_id(*form_type, "DSD ")) return tl::unexpected(DsdError::malformed("FRM8 form type != DSD"));

    std::optional<std::uint32_t> rate;
    std::optional<std::uint32_t> channel_count;
    std::vector<ChannelId> ids;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> audio;  // data start, size

    for (;;) {
        auto id = read_array<4>(source);
        if (!id) break;  // the end of the file ends the walk; validation says what is missing
        DSD_TRY(size_bytes, read_array<8>(source));
        // Taken right behind the 12-byte chunk header, so the walk moves forward even when a chunk
        // declares size 0.
        DSD_TRY(start, source.seek(media::Whence::Current, 0));
        const std::uint64_t size = big_endian(*size_bytes);

        if (is_id(*id, "DSD ")) {
            // Unlike in DSF, the size here excludes the chunk header. When a chunk is repeated,
            // the later one's audio range, rate or channel count replaces the earlier.
            audio = std::pair{*start, size};
        } else if (is_id(*id, "PROP")) {
            DSD_TRY(prop_type, read_array<4>(source));
            if (!is_id(*prop_type, "SND ")) return tl::unexpected(DsdError::malformed("PROP type != SND"));
            const std::uint64_t prop_end = *start + size;
            for (;;) {
                DSD_TRY(pos, source.seek(media::Whence::Current, 0));
                // PROP ends by position, because it stores no count of its sub-chunks.
                if (*pos >= prop_end) break;
                DSD_TRY(sub_id, read_array<4>(source));
                DSD_TRY(sub_size_bytes, read_array<8>(source));
                DSD_TRY(sub_start, source.seek(media::Whence::Current, 0));
                const std::uint64_t sub_size = big_endian(*sub_size_bytes);
                if (is_id(*sub_id, "FS  ")) {
                    DSD_TRY(fs, read_array<4>(source));
                    rate = static_cast<std::uint32_t>(big_endian(*fs));
                } else if (is_id(*sub_id, "CHNL")) {
                    DSD_TRY(count_bytes, read_array<2>(source));
                    const auto count = static_cast<std::uint32_t>(big_endian(*count_bytes));
                    channel_count = count;
                    // Identifiers are read only when the sub-chunk is long enough, 4 x 2 + 2 = 10
                    // bytes for stereo. Otherwise the count stands alone, and channel_layout takes
                    // the default when the list does not match it.
                    if (count <= 8 && sub_size >= 4ull * count + 2) {
                        ids.clear();
                        for (std::uint32_t c = 0; c < count; ++c) {
                            DSD_TRY(cid, read_array<4>(source));
                            ids.push_back(ChannelId{static_cast<char>((*cid)[0]), static_cast<char>((*cid)[1]),
                                                    static_cast<char>((*cid)[2]), static_cast<char>((*cid)[3])});
                        }
                    }
                }
                // Seeks from the sub-chunk's start, so it does not matter how much of it was read
                // above.
                DSD_TRY(after_sub, detail::seek_padded_end(source, *sub_start, sub_size));
            }
        }
        DSD_TRY(after, detail::seek_padded_end(source, *start, size));
    }

    // Checked only now, since the chunks may come in any order. The channel count must pass before
    // the division below, which a zero would break.
    if (!rate) return tl::unexpected(DsdError::malformed("DFF missing FS sub-chunk"));
    if (!channel_count) return tl::unexpected(DsdError::malformed("DFF missing CHNL sub-chunk"));
    if (!audio) return tl::unexpected(DsdError::malformed("DFF missing DSD chunk"));
    if (!is_supported_rate(*rate)) return tl::unexpected(unsupported_rate(*rate));
    if (!is_supported_channel_count(*channel_count)) return tl::unexpected(unsupported_channels(*channel_count));

    DsdHeader header;
    header.channel_info = std::move(ids);
    // Each byte holds eight samples: 1000 bytes in stereo are 500 per channel, or 4000 samples.
    header.sample_count = (audio->second / *channel_count) * 8;
    header.data_offset = audio->first;
    header.data_length = audio->second;
    header.sample_rate = *rate;
    header.channel_count = static_cast<std::uint8_t>(*channel_count);
    header.layout = layout_for_channels(*channel_count);
    header.is_dff = true;
    header.lsb_first = false;
    return header;
}

channels::Layout channel_layout(const DsdHeader& header) {
    using channels::ChannelPos;
    const std::uint64_t count = header.channel_count;
    // Mono skips the identifiers and takes the default layout for one channel.
    if (header.is_dff && count > 1) {
        const auto* ids = std::get_if<std::vector<ChannelId>>(&header.channel_info);
        if (ids && ids->size() == count) {
            channels::Layout layout;
            for (const ChannelId& id : *ids) {
                const std::string_view s(id.data(), id.size());
                if (s == "SLFT" || s == "MLFT") {
                    layout.push_back(ChannelPos::FrontLeft);
                } else if (s == "SRGT" || s == "MRGT") {
                    layout.push_back(ChannelPos::FrontRight);
                } else if (s == "C   ") {
                    layout.push_back(ChannelPos::FrontCentre);
                } else if (s == "LFE ") {
                    layout.push_back(ChannelPos::Lfe);
                } else if (s == "LS  ") {
                    layout.push_back(ChannelPos::RearLeft);
                } else if (s == "RS  ") {
                    layout.push_back(ChannelPos::RearRight);
                } else {
                    // One unknown identifier discards the whole list, so the result does not mix
                    // named positions with default ones.
                    return channels::default_layout(count);
                }
            }
            return layout;
        }
    } else if (!header.is_dff && count == 4) {
        // Four channels is the only DSF case in which the channel type is consulted; types other
        // than 5 fall through to the default.
        const auto* type = std::get_if<std::uint32_t>(&header.channel_info);
        if (type && *type == 5) {
            return {ChannelPos::FrontLeft, ChannelPos::FrontRight, ChannelPos::FrontCentre, ChannelPos::Lfe};
        }
    }
    return channels::default_layout(count);
}

}  // namespace larkspin::dsd
