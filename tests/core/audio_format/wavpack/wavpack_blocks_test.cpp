// Hand-built block headers and sub-blocks: the acceptance rules and the probe's
// claim, the stream description (rate and channel sub-blocks), malformed
// sub-blocks and the decoder's parameter check.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/audio_format/wavpack/block_header.hpp"
#include "core/audio_format/wavpack/block_reader.hpp"
#include "core/audio_format/wavpack/registration.hpp"
#include "core/audio_format/wavpack/stream_params.hpp"
#include "core/audio_format/wavpack/wavpack_decoder.hpp"
#include "core/audio_format/wavpack/wavpack_reader.hpp"
#include "core/media/media_source.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/allocation_counter.hpp"

namespace larkspin::audio_format::wavpack {
namespace {

// The defaults describe a block that parse_header accepts, so a case that overrides one field
// shows the effect of that field alone.
struct HeaderFields {
    std::uint16_t version = 0x410;
    std::uint32_t block_samples = 4096;
    std::uint32_t flags = 0x1801 | (9u << flag::kRateLsb);  // 16-bit stereo, 44.1 kHz, whole group
    std::uint32_t total = 44100;
};

// Writes the low byte first over bytes that already exist, so at + 4 must not exceed the vector's
// size. For example, 0xFFFF9 is stored as F9 FF 0F 00.
void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

// A block: header plus the given sub-block bytes (its size field follows them).
std::vector<std::uint8_t> block(const HeaderFields& f, const std::vector<std::uint8_t>& subs = {}) {
    // Fields not written below stay zero, among them the block index at offset 16, so each block
    // made here starts at frame 0.
    std::vector<std::uint8_t> b(kHeaderLen, 0);
    b[0] = 'w', b[1] = 'v', b[2] = 'p', b[3] = 'k';
    // The size field does not count itself or the four marker bytes before it: 32 header bytes
    // less 8 leave 24. Six bytes of sub-blocks therefore give 30.
    put32(b, 4, static_cast<std::uint32_t>(24 + subs.size()));
    b[8] = static_cast<std::uint8_t>(f.version), b[9] = static_cast<std::uint8_t>(f.version >> 8);
    put32(b, 12, f.total);
    put32(b, 20, f.block_samples);
    put32(b, 24, f.flags);
    b.resize(kHeaderLen + subs.size());
    std::copy(subs.begin(), subs.end(), b.begin() + static_cast<std::ptrdiff_t>(kHeaderLen));
    return b;
}

// Runs both parsing stages and passes on a header error unchanged, so a caller sees one result
// whichever stage refused the block.
media::Result<StreamShape> shape_of(const std::vector<std::uint8_t>& b) {
    auto h = parse_header(b);
    if (!h) return tl::unexpected(h.error());
    return describe_stream(*h, b);
}

TEST(WavpackBlocks, ProbeClaimsAcceptedHeadersAndTheThreeNamedRefusals) {
    struct Case {
        const char* what;
        HeaderFields fields;
        bool claimed;
        const char* refusal;  // parse_header's text, empty when accepted
    };
    // Claiming is wider than accepting: an unsupported version, DSD or hybrid block is claimed and
    // then refused with its own message. A block of 131073 samples, one over the limit, is not
    // claimed at all.
    const Case cases[] = {
        {"plain", {}, true, ""},
        {"old version", {.version = 0x401}, true, "wavpack: stream version is not supported"},
        {"new version", {.version = 0x411}, true, "wavpack: stream version is not supported"},
        {"dsd", {.flags = 0x80001801}, true, "wavpack: DSD streams are not supported"},
        {"hybrid", {.flags = 0x1809}, true, "wavpack: hybrid (lossy) streams are not supported"},
        {"hybrid shaping bit", {.flags = 0x20001801}, true, "wavpack: hybrid (lossy) streams are not supported"},
        {"long block", {.block_samples = 131073}, false, "wavpack: invalid block header"},
        {"longest block", {.block_samples = 131072}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = block(c.fields);
        auto claim = probe_check(b);
        ASSERT_TRUE(claim);
        // The result has two layers: the outer one fails when the check could not be made, and the
        // inner optional is empty when the bytes are not claimed.
        EXPECT_EQ(claim->has_value(), c.claimed);
        if (c.claimed) {
            EXPECT_EQ(**claim, 255);
        }
        auto h = parse_header(b);
        EXPECT_EQ(h ? std::string() : h.error().text, c.refusal);
    }
    auto small = block({});
    // 23 is one less than the 24 header bytes that follow the size field, so this size could not
    // cover even a block without sub-blocks.
    put32(small, 4, 23);
    EXPECT_FALSE(*probe_check(small));
    auto huge = block({});
    put32(huge, 4, 0xFFFF9);
    EXPECT_FALSE(*probe_check(huge));

    auto plain = block({});
    // One byte short of a header is an end-of-input error, not an absent claim, so a caller can
    // tell too little data from foreign data.
    auto too_short = probe_check(std::span<const std::uint8_t>(plain).first(31));
    ASSERT_FALSE(too_short);
    EXPECT_TRUE(too_short.error().is_unexpected_eof());
    EXPECT_EQ(too_short.error().display(), "out of bounds");

    auto entry = probe_entry();
    EXPECT_EQ(entry.id, 0x10Au);
    EXPECT_EQ(entry.short_name, "wavpack");
    EXPECT_EQ(wavpack_codec_entry().info.id, 0x2001u);
}

TEST(WavpackBlocks, StreamShapeFollowsRateAndChannelSubBlocks) {
    // Rate index 15 means that the header names no standard rate, so the rate has to come from a
    // sub-block.
    const std::uint32_t rate15 = 0x1801 | (15u << flag::kRateLsb);
    // 0x27 with 3 bytes: 37800 Hz (0x0093A8).
    const std::vector<std::uint8_t> rate_sub{0x27 | 0x40, 2, 0xA8, 0x93, 0x00, 0};
    // The sub-block's length byte counts 16-bit words: 2 words are 4 bytes, and the 0x40 bit drops
    // the last as padding. That leaves A8 93 00, read low byte first.
    auto shaped = shape_of(block({.flags = rate15}, rate_sub));
    ASSERT_TRUE(shaped);
    EXPECT_EQ(shaped->sample_rate, 37800u);
    auto no_rate = shape_of(block({.flags = rate15}));
    ASSERT_FALSE(no_rate);
    EXPECT_EQ(no_rate.error().display(), "malformed stream: wavpack: stream does not declare a sample rate");

    // A null error means that the shape must equal expected; otherwise expected is not looked at
    // and stays default.
    struct ChannelCase {
        const char* what;
        std::vector<std::uint8_t> sub;
        std::uint32_t flags;
        media::ChannelsDesc expected;
        const char* error;
    };
    const std::uint32_t mono = 0x1805 | (9u << flag::kRateLsb);
    const std::uint32_t stereo = 0x1801 | (9u << flag::kRateLsb);
    // With no channel sub-block the flags decide. In {0x0D, 1, 6, 0x3F} one word holds the count 6
    // and a mask with six bits, so the channels get positions; mask 0x07 has only three bits for
    // six channels, so they stay discrete. The six-byte form stores the count less one, 5 for 6,
    // and its mask starts at the fourth byte. A count of 2 leaves the mono flag in charge, and an
    // eight-byte body discards the earlier sub-block's layout.
    const ChannelCase cases[] = {
        {"none, stereo", {}, stereo, media::ChannelsDesc::positioned(0x3), nullptr},
        {"none, mono", {}, mono, media::ChannelsDesc::positioned(0x4), nullptr},
        {"false stereo", {}, mono | flag::kFalseStereo, media::ChannelsDesc::positioned(0x3), nullptr},
        {"six with mask 0x3F", {0x0D, 1, 6, 0x3F}, stereo, media::ChannelsDesc::positioned(0x3F), nullptr},
        {"six with mask 0x7", {0x0D, 1, 6, 0x07}, stereo, media::ChannelsDesc::discrete_count(6), nullptr},
        {"six, four-byte mask", {0x0D | 0x40, 3, 6, 0x3F, 0, 0, 0, 0}, stereo, media::ChannelsDesc::positioned(0x3F), nullptr},
        {"long form: 6 channels", {0x0D, 3, 5, 2, 0, 0x3F, 0, 0}, stereo, media::ChannelsDesc::positioned(0x3F), nullptr},
        {"count 2 with a mask", {0x0D, 1, 2, 0x03}, mono, media::ChannelsDesc::positioned(0x4), nullptr},
        {"cancelled by a long sub-block", {0x0D, 1, 6, 0x3F, 0x0D, 4, 1, 2, 3, 4, 5, 6, 7, 8}, stereo,
         media::ChannelsDesc::positioned(0x3), nullptr},
        {"33 channels", {0x0D, 1, 33, 0}, stereo, {}, "unsupported feature: wavpack: implausible channel count"},
        {"truncated large header", {0x80 | 0x0D, 1}, stereo, {}, "malformed stream: wavpack: truncated sub-block header"},
        {"overrun", {0x0D, 2, 6, 0x3F}, stereo, {}, "malformed stream: wavpack: sub-block overruns its block"},
        {"odd without body", {0x0D | 0x40, 0}, stereo, {}, "malformed stream: wavpack: odd-sized sub-block with no body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shape = shape_of(block({.flags = c.flags}, c.sub));
        // The malformed cases break the length rules: the 0x80 form needs three length bytes but
        // has one, the overrun promises two words but carries one, and an odd size of zero words
        // has no byte to drop.
        if (c.error) {
            ASSERT_FALSE(shape);
            EXPECT_EQ(shape.error().display(), c.error);
        } else {
            ASSERT_TRUE(shape) << shape.error().display();
            EXPECT_EQ(shape->channels, c.expected);
        }
    }

    // A shift below the container: 20 bits in 3 bytes; a float stream.
    auto shifted = shape_of(block({.flags = 0x1802 | (4u << flag::kShiftLsb) | (9u << flag::kRateLsb)}));
    // The low two flag bits hold bytes per sample less one, so 2 means 24 bits; the shift of 4
    // leaves 20 significant bits while the sample format stays S24.
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->sample_format, media::SampleFormat::S24);
    EXPECT_EQ(shifted->bits_per_sample, 20u);
    auto floats = shape_of(block({.flags = 0x1883 | (9u << flag::kRateLsb)}));
    ASSERT_TRUE(floats);
    EXPECT_EQ(floats->sample_format, media::SampleFormat::F32);
}

// A byte source over memory.
class MemorySource final : public media::ReadSeek {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    media::Result<std::size_t> read(std::span<std::uint8_t> out) override {
        // A read may return fewer bytes than asked for, and at the end of the data it returns 0 as
        // a success, not an error.
        std::size_t n = std::min(out.size(), bytes_.size() - std::min(pos_, bytes_.size()));
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
        pos_ += n;
        return n;
    }
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override {
        // Offsets from the end are negative to move back: with 32 bytes, End and -8 give position
        // 24.
        std::int64_t base = whence == media::Whence::Start ? 0
                            : whence == media::Whence::Current ? static_cast<std::int64_t>(pos_)
                                                               : static_cast<std::int64_t>(bytes_.size());
        pos_ = static_cast<std::size_t>(base + offset);
        return pos_;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Ownership passes down the chain, from the bytes to the memory source, the media source and the
// reader, so the caller keeps nothing alive. Calling create directly also skips the probe.
media::Result<std::unique_ptr<WavpackReader>> reader_over(std::vector<std::uint8_t> bytes) {
    return WavpackReader::create(std::make_unique<media::MediaSource>(std::make_unique<MemorySource>(std::move(bytes))),
                                 {}, true);
}

TEST(WavpackBlocks, CreationRefusesStreamsWithoutAudioOrWithoutTheirFirstGroupEnd) {
    // A block without samples has a valid header, so the refusal comes from finding no audio in
    // the stream, not from the header check.
    auto empty = block({.block_samples = 0});
    auto no_audio = reader_over(empty);
    ASSERT_FALSE(no_audio);
    EXPECT_EQ(no_audio.error().text, "wavpack: stream holds no audio");

    auto open_group = block({.flags = 0x0801 | (9u << flag::kRateLsb)});  // first block, no last-block flag
    auto unfinished = reader_over(open_group);
    ASSERT_FALSE(unfinished);
    EXPECT_EQ(unfinished.error().text, "wavpack: file ends inside its first packet");

    // The size that the probe declines to claim must also be refused here, since creation can be
    // reached without the probe.
    auto huge = block({});
    put32(huge, 4, 0xFFFF9);
    auto invalid = reader_over(huge);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text, "wavpack: invalid block header");

    // Unknown total: no frame count, and seeks are bounded by the index alone.
    auto unknown = block({.total = 0xFFFFFFFFu});
    auto reader = reader_over(unknown);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_FALSE((*reader)->tracks()[0].params.n_frames);
    // The packet limit comes from the only block, whose default is 4096 samples.
    EXPECT_EQ((*reader)->tracks()[0].params.max_frames_per_packet, 4096u);
    // Frame 100 lies inside the only block, which covers frames 0 to 4095, and the result must be
    // that exact frame, not the block's start. The block has no sub-blocks, so this works without
    // any sample data.
    auto seeked = (*reader)->seek(media::SeekMode::Accurate, media::SeekTo{std::uint64_t{100}, 0});
    ASSERT_TRUE(seeked);
    EXPECT_EQ(seeked->actual_ts, 100u);
}

TEST(WavpackBlocks, DecoderNeedsChannelsFormatAndRate) {
    // Everything but the channels is filled in first, so the refusal can only come from their
    // absence; adding them to the same parameters makes creation succeed.
    media::CodecParams params;
    params.codec = media::codec::kWavpack;
    params.sample_rate = 44100;
    params.sample_format = media::SampleFormat::S16;
    auto missing = WavpackDecoder::create(params);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "unsupported feature: wavpack: incomplete codec parameters");
    params.channels = media::ChannelsDesc::positioned(0x3);
    auto made = WavpackDecoder::create(params);
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->codec_info().id, 0x2001u);
    // Before any packet is decoded the last buffer can already be asked for and holds zero frames.
    EXPECT_EQ((*made)->last_decoded().frames(), 0u);
}

// A block whose size claims the most a header may (about 1 MiB) in a file of
// 100 kB ends the stream as a block cut short does, without room taken for the
// claim first.
TEST(WavpackBlocks, ABlockClaimingMoreThanTheFileHoldsIsCutShortWithoutHoldingTheClaim) {
    std::vector<std::uint8_t> bytes = block({});
    put32(bytes, 4, kMaxBlockSize);
    bytes.resize(100'000, 0x20);
    media::MediaSource source(std::make_unique<tagio::ByteCursor>(std::move(bytes)));
    // Reset only after the file's bytes and the source exist, so that the figure covers read_block
    // alone.
    larkspin::test::reset_largest_allocation();
    auto read = read_block(source);
    // 512 KiB lies between the 100 kB present and the claim of about 1 MiB: buffering what the
    // file holds passes, reserving the claim up front fails.
    EXPECT_LT(larkspin::test::largest_allocation(), std::size_t{512} << 10);
    // A block cut short is a successful read that yields no block, so callers must check both the
    // result and its content.
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_FALSE(*read);
}

}  // namespace
}  // namespace larkspin::audio_format::wavpack
