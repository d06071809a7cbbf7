// WavPack files made by the wavpack tool, decoded through the probe and the codec
// registry and compared value by value with wvunpack's output: every bit depth and
// channel layout the encoder writes, refusals of hybrid and DSD files, exact seeks,
// files cut short and files with bytes around their blocks.
#include <gtest/gtest.h>

#include "core/audio_format/format_duration.hpp"
#include "core/audio_format/wavpack/block_header.hpp"
#include "core/audio_format/wavpack/scan.hpp"
#include "core/audio_format/wavpack/wavpack_reader.hpp"
#include "fixtures.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::audio_format::wavpack::test {
namespace {

// The stem names both the .wv fixture and the wvunpack values it is compared with. The byte count
// sizes the reference samples and, times 8, gives the expected bit depth, so 3 bytes mean 24 bits.
// The layout's channel count turns value counts into frame counts.
struct LosslessCase {
    const char* stem;
    int bytes;
    bool is_float;
    media::SampleFormat format;
    std::uint32_t rate;
    media::ChannelsDesc layout;
};

// Returns how many leading values of a equal those of b from offset on, as an index into a. With
// offset 10, a[0] is compared with b[10]. The walk ends at the shorter side without reporting it,
// and an empty a gives 0, so a caller that needs equal lengths has to check the sizes itself.
std::size_t first_mismatch(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b, std::size_t offset = 0) {
    std::size_t i = 0;
    while (i < a.size() && offset + i < b.size() && a[i] == b[offset + i]) ++i;
    return i;
}

TEST(WavpackFiles, LosslessFilesDecodeExactlyAsWvunpackDoes) {
    // In these speaker masks 0x3F and 0x60F both have six bits set, but in different places.
    // Comparing whole layouts therefore catches a mix-up that a channel count would let through.
    const auto stereo = media::ChannelsDesc::positioned(0x3);
    const LosslessCase cases[] = {
        {"u8_stereo", 1, false, media::SampleFormat::S8, 44100, stereo},
        {"s16_stereo", 2, false, media::SampleFormat::S16, 44100, stereo},
        {"s16_mono", 2, false, media::SampleFormat::S16, 22050, media::ChannelsDesc::positioned(0x4)},
        {"s16_same", 2, false, media::SampleFormat::S16, 44100, stereo},
        {"s24_stereo", 3, false, media::SampleFormat::S24, 96000, stereo},
        {"s32_stereo", 4, false, media::SampleFormat::S32, 48000, stereo},
        {"f32_stereo", 4, true, media::SampleFormat::F32, 44100, stereo},
        {"s16_six", 2, false, media::SampleFormat::S16, 44100, media::ChannelsDesc::positioned(0x3F)},
        {"s24_six", 3, false, media::SampleFormat::S24, 48000, media::ChannelsDesc::positioned(0x60F)},
        {"s8_mono_fast", 1, false, media::SampleFormat::S8, 8000, media::ChannelsDesc::positioned(0x4)},
        {"f32_six_high", 4, true, media::SampleFormat::F32, 44100, media::ChannelsDesc::positioned(0x3F)},
        {"s24_quantised", 3, false, media::SampleFormat::S24, 44100, stereo},
        {"s16_big_blocks", 2, false, media::SampleFormat::S16, 44100, stereo},
        {"s32_mono_odd_rate", 4, false, media::SampleFormat::S32, 37800, media::ChannelsDesc::positioned(0x4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        auto reader = open_file(fixture(std::string(c.stem) + ".wv"));
        // This has to be an ASSERT, since all that follows dereferences the reader.
        ASSERT_TRUE(reader) << reader.error().display();
        EXPECT_EQ((*reader)->format_info().short_name, "wavpack");
        EXPECT_EQ((*reader)->format_info().id, 0x10Au);
        const auto* track = (*reader)->default_track(media::CodecKind::Audio);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->params.codec, media::codec::kWavpack);
        EXPECT_EQ(track->params.sample_format, c.format);
        EXPECT_EQ(track->params.sample_rate, c.rate);
        EXPECT_EQ(track->params.bits_per_sample, static_cast<std::uint32_t>(c.bytes * 8));
        EXPECT_EQ(track->params.channels, c.layout);
        auto decoder = decoder_for(**reader);
        EXPECT_EQ(decoder->codec_info().short_name, "wavpack");
        auto decoded = decode_rest(**reader, *decoder);
        EXPECT_FALSE(decoded.error) << decoded.error->display();
        auto reference = reference_values(c.stem, c.bytes, c.is_float);
        EXPECT_EQ(decoded.channels, c.layout.count());
        // The reference is interleaved, one value per channel and frame, so 600 values in six
        // channels are 100 frames. The container's frame count and the decoder's are checked
        // separately, because either could be wrong alone.
        EXPECT_EQ(track->params.n_frames, reference.size() / c.layout.count());
        EXPECT_EQ(decoded.frames, reference.size() / c.layout.count());
        // Sizes must agree before the values are compared: first_mismatch stops at the end of the
        // shorter list, so surplus decoded values would otherwise go unnoticed.
        ASSERT_EQ(decoded.values.size(), reference.size());
        std::size_t same = first_mismatch(decoded.values, reference);
        EXPECT_EQ(same, reference.size()) << "first difference at value " << same;
    }
}

// Each refused file must give the same reason through both entrances: open_file returns an error
// of kind Unsupported, open_reader the bare text.
TEST(WavpackFiles, HybridDsdAndForeignFilesAreRefusedWithTheirReasons) {
    struct Case {
        std::filesystem::path file;
        std::string text;
    };
    larkspin::test::TempDir scratch;
    auto version_patched = scratch.path() / "old_version.wv";
    auto bytes = read_bytes(fixture("s16_stereo.wv"));
    // The version is stored low byte first at offset 8 of the block header. The rest is a fixture
    // that opens normally, so the version alone can cause the refusal. Only the first block is
    // patched.
    bytes[8] = 0x01, bytes[9] = 0x04;  // 0x401
    write_bytes(version_patched, bytes);
    auto foreign = scratch.path() / "foreign.wv";
    // Four kilobytes without a block marker, to reach the "not a WavPack stream" answer rather
    // than one of the unsupported reasons.
    write_bytes(foreign, std::vector<std::uint8_t>(4096, 'x'));

    const Case refused[] = {
        {fixture("hybrid.wv"), "wavpack: hybrid (lossy) streams are not supported"},
        {fixture("dsd.wv"), "wavpack: DSD streams are not supported"},
        {version_patched, "wavpack: stream version is not supported"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file.filename().string());
        auto reader = open_file(c.file);
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error().kind, media::Error::Kind::Unsupported);
        // display() puts the error kind in front of the text; open_reader below returns the text
        // without that prefix.
        EXPECT_EQ(reader.error().display(), "unsupported feature: " + c.text);
        EXPECT_EQ(open_reader(c.file), c.text);
        EXPECT_EQ(held_duration_ms(c.file), std::nullopt);
    }
    EXPECT_EQ(open_reader(foreign), "not a WavPack stream");
    EXPECT_EQ(open_reader(fixtures() / "missing.wv"), "not a WavPack stream");
    // The counterpart to the refusals: open_reader answers nullopt when it has no objection to the
    // file.
    EXPECT_EQ(open_reader(fixture("s16_six.wv")), std::nullopt);
}

// Frames of a stereo 48 kHz file, compared from a seek target on.
TEST(WavpackFiles, SeeksResumeAtTheExactFrame) {
    auto reference = reference_values("s16_long", 2, false);
    // Two values make one stereo frame; 288000 frames are 6 s at 48 kHz.
    const std::uint64_t total = reference.size() / 2;
    ASSERT_EQ(total, 288000u);
    auto reader = open_file(fixture("s16_long.wv"));
    ASSERT_TRUE(reader);
    auto decoder = decoder_for(**reader);
    auto first = (*reader)->next_packet();
    ASSERT_TRUE(first && *first);
    // The targets below are placed around block boundaries, so the block length is read from the
    // file instead of being assumed.
    const std::uint64_t block = (*first)->dur;

    // The order jumps forwards and backwards through the file. The targets cover the very start, a
    // block's first and last frame, places inside blocks, and 287000, which leaves just 1000
    // frames to play.
    const std::uint64_t targets[] = {12345, 0, 1, block, block - 1, 3 * block + 17, 287000, 150000, 2};
    for (std::uint64_t target : targets) {
        SCOPED_TRACE(target);
        auto seeked = (*reader)->seek(media::SeekMode::Accurate, media::SeekTo{target, 0});
        ASSERT_TRUE(seeked) << seeked.error().display();
        EXPECT_EQ(seeked->required_ts, target);
        EXPECT_EQ(seeked->actual_ts, target);
        decoder->reset();
        auto packet = (*reader)->next_packet();
        ASSERT_TRUE(packet && *packet);
        EXPECT_EQ((*packet)->pts, static_cast<std::int64_t>(target));
        // The first packet after a seek into a group carries at least a quarter second.
        if ((*packet)->trim_start > 0) {
            // 12000 frames are a quarter second at 48 kHz. Near the end fewer remain, so for
            // target 287000 the bound drops to 1000.
            EXPECT_GE((*packet)->dur, std::min<std::uint64_t>(12000, total - target));
        }
        auto buffer = decoder->decode(**packet);
        ASSERT_TRUE(buffer) << buffer.error().display();
        // dur counts the frames left after the start trim, so it must equal what the decoder hands
        // out.
        EXPECT_EQ((*buffer)->frames(), (*packet)->dur);
        Decoded got;
        append_values(**buffer, got);
        auto more = decode_rest(**reader, *decoder, 20000);
        got.values.insert(got.values.end(), more.values.begin(), more.values.end());
        // Less may remain than was asked for: from 287000 on there are 1000 frames, or 2000
        // values. Decoding past the declared end would make got longer than want, but the
        // comparison would still stop at the end of the reference.
        std::size_t want = std::min<std::size_t>(got.values.size(), (total - target) * 2);
        // Guards against an empty or very short decode, which would match trivially. 40000 values
        // are the 20000 stereo frames requested above.
        ASSERT_GE(want, std::min<std::size_t>(40000, (total - target) * 2));
        EXPECT_EQ(first_mismatch(got.values, reference, target * 2), want);
    }

    // By time: 2.5 s at 48 kHz.
    auto by_time = (*reader)->seek(media::SeekMode::Coarse, media::SeekTo{media::Time{2, 500'000'000}, 0});
    ASSERT_TRUE(by_time);
    // 2.5 × 48000 = 120000. The coarse mode lands on the exact frame here too.
    EXPECT_EQ(by_time->actual_ts, 120000u);

    // 100 frames before the end: one packet of 100 frames, then the end.
    ASSERT_TRUE((*reader)->seek(media::SeekMode::Accurate, media::SeekTo{total - 100, 0}));
    auto tail = (*reader)->next_packet();
    ASSERT_TRUE(tail && *tail);
    EXPECT_EQ((*tail)->dur, 100u);
    auto tail_buffer = decoder->decode(**tail);
    ASSERT_TRUE(tail_buffer);
    ASSERT_EQ((*tail_buffer)->frames(), 100u);
    // The last frame's second channel is the last interleaved value, reference[575999].
    EXPECT_EQ((*tail_buffer)->plane<std::int16_t>(1)[99], reference[total * 2 - 1]);
    auto after = (*reader)->next_packet();
    ASSERT_TRUE(after);
    // The end of the stream is a successful result holding no packet, as opposed to an error.
    EXPECT_FALSE(*after);

    // At the declared end nothing more plays; past it the seek is out of range.
    auto at_end = (*reader)->seek(media::SeekMode::Accurate, media::SeekTo{total, 0});
    ASSERT_TRUE(at_end);
    EXPECT_EQ(at_end->actual_ts, total);
    EXPECT_EQ(decode_rest(**reader, *decoder).frames, 0u);
    auto past = (*reader)->seek(media::SeekMode::Accurate, media::SeekTo{total + 1, 0});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().display(), "seek error: requested seek timestamp is out-of-range for stream");

    // The reader is still usable after the refused seek.
    ASSERT_TRUE((*reader)->seek(media::SeekMode::Accurate, media::SeekTo{std::uint64_t{5}, 0}));
    auto resumed = decode_rest(**reader, *decoder, 1000);
    // Frame 5 starts at value 10 in stereo. The smaller of the two sizes is expected, as in the
    // loop above.
    EXPECT_EQ(first_mismatch(resumed.values, reference, 10), std::min<std::size_t>(resumed.values.size(), total * 2 - 10));
}

// Positions of the blocks of a WavPack file, in file order.
std::vector<std::pair<std::size_t, BlockHeader>> blocks_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::pair<std::size_t, BlockHeader>> out;
    std::size_t pos = 0;
    // Stops where a whole header no longer fits or the marker is missing, so a tag after the last
    // block ends the list. The bytes must begin with a block, or the result is empty.
    while (pos + kHeaderLen <= bytes.size() && has_marker(std::span(bytes).subspan(pos))) {
        auto h = parse_header(std::span(bytes).subspan(pos, kHeaderLen));
        if (!h) break;
        out.emplace_back(pos, *h);
        // whole_size() leads from the start of one header to the start of the next.
        pos += h->whole_size();
    }
    return out;
}

// A file that ends early must play up to the last complete frame group and no further, and its
// length must come from what is present and not from the total in its headers.
TEST(WavpackFiles, FilesCutShortPlayTheirWholeFrameGroupsAndReportTheHeldLength) {
    struct Case {
        const char* stem;
        int bytes;
        std::size_t channels;
        bool cut_between_blocks;  // after the first block of a multichannel group
    };
    const Case cases[] = {{"s16_long", 2, 2, false}, {"s16_six", 2, 6, true}, {"s24_six", 3, 6, false}};
    larkspin::test::TempDir scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        auto bytes = read_bytes(fixture(std::string(c.stem) + ".wv"));
        auto blocks = blocks_of(bytes);
        // Keeps the middle and the 60 percent block well away from the start, so that some frames
        // are held.
        ASSERT_GT(blocks.size(), 8u);
        std::size_t cut = 0;
        std::uint64_t held = 0;
        if (c.cut_between_blocks) {
            // The group that starts at the middle block: cut after its first block.
            std::size_t k = blocks.size() / 2;
            while (!blocks[k].second.is_initial()) ++k;
            // The group's first block is complete but its other channels are missing, so none of
            // its frames can be played. Its block_index, the number of frames before the group, is
            // thus the expected length.
            cut = blocks[k].first + blocks[k].second.whole_size();
            held = blocks[k].second.block_index;
        } else {
            // With 100 blocks this is block 60, cut in the middle. In a multichannel file it may
            // fall anywhere in its group; the blocks of one group share a block_index, so the
            // expected length is still the group's start.
            std::size_t k = blocks.size() * 6 / 10;
            cut = blocks[k].first + blocks[k].second.whole_size() / 2;
            held = blocks[k].second.block_index;
        }
        auto path = scratch.path() / (std::string("cut_") + c.stem + ".wv");
        write_bytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));

        auto reader = open_file(path);
        ASSERT_TRUE(reader) << reader.error().display();
        const auto* track = (*reader)->default_track(media::CodecKind::Audio);
        EXPECT_EQ(track->params.n_frames, held);
        EXPECT_EQ((*reader)->leading_record().frames, held);
        auto decoder = decoder_for(**reader);
        auto decoded = decode_rest(**reader, *decoder);
        EXPECT_FALSE(decoded.error);
        EXPECT_EQ(decoded.frames, held);
        auto reference = reference_values(c.stem, c.bytes, false);
        // The reference goes on beyond the cut, so the match has to end exactly after the held
        // frames, counted in values.
        EXPECT_EQ(first_mismatch(decoded.values, reference), held * c.channels);
        // Whole milliseconds, rounded down: 170000 frames at 48 kHz would give 3541.
        EXPECT_EQ(held_duration_ms(path), held * 1000 / *track->params.sample_rate);
        EXPECT_EQ(format_duration::own_reader_duration(path), held_duration_ms(path));
        EXPECT_EQ(open_reader(path), std::nullopt);
        // The uncut file gives nullopt: a held duration is reported just for a file that ends
        // early.
        EXPECT_EQ(held_duration_ms(fixture(std::string(c.stem) + ".wv")), std::nullopt);
    }
}

// A block header without audio, as encoders write ahead of or between blocks.
std::vector<std::uint8_t> empty_block(const BlockHeader& like) {
    // The size field leaves out the marker and itself, the first 8 bytes, so a 32-byte header with
    // nothing after it stores 24. The version follows, low byte first, then two zero bytes.
    std::vector<std::uint8_t> b{'w', 'v', 'p', 'k', 24, 0, 0, 0, 0x10, 0x04, 0, 0};
    // Appends 32 bits low byte first: 0x01020304 becomes 04 03 02 01.
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // All bits set is WavPack's mark for an unknown total.
    put(static_cast<std::uint32_t>(like.total_samples.value_or(0xFFFFFFFFu)));
    // In order: block index, number of samples, flags, checksum. The zero sample count makes the
    // block empty; the flags are copied so that it agrees with the stream around it.
    put(0), put(0), put(like.flags), put(0);
    return b;
}

TEST(WavpackFiles, BytesAroundAndBetweenBlocksDoNotDisturbDecoding) {
    auto bytes = read_bytes(fixture("s16_stereo.wv"));
    auto blocks = blocks_of(bytes);
    ASSERT_GT(blocks.size(), 3u);
    auto reference = reference_values("s16_stereo", 2, false);

    // Builds an empty block, the first real block, another empty block, the remaining real blocks
    // and a tag. Neither the frame count nor any decoded value may change.
    std::vector<std::uint8_t> padded = empty_block(blocks[0].second);
    std::size_t second = blocks[1].first;
    padded.insert(padded.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(second));
    auto middle = empty_block(blocks[0].second);
    padded.insert(padded.end(), middle.begin(), middle.end());
    padded.insert(padded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(second), bytes.end());
    // An ID3v1 tag after the last block.
    std::vector<std::uint8_t> id3v1(128, 0);
    id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';
    padded.insert(padded.end(), id3v1.begin(), id3v1.end());

    larkspin::test::TempDir scratch;
    auto tagged = scratch.path() / "padded.wv";
    write_bytes(tagged, padded);
    auto reader = open_file(tagged);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ((*reader)->default_track(media::CodecKind::Audio)->params.n_frames, reference.size() / 2);
    auto decoder = decoder_for(**reader);
    auto decoded = decode_rest(**reader, *decoder);
    EXPECT_FALSE(decoded.error);
    ASSERT_EQ(decoded.values.size(), reference.size());
    EXPECT_EQ(first_mismatch(decoded.values, reference), reference.size());
    // The trailing tag must not make the file look cut short.
    EXPECT_EQ(held_duration_ms(tagged), std::nullopt);

    // A leading ID3v2 tag: the scan functions start after it.
    std::vector<std::uint8_t> with_id3{'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};  // 128-byte body
    // The tag's size stores 7 bits per byte, so the bytes 0, 0, 1, 0 mean 128. That leaves out the
    // 10-byte tag header, which is added here.
    with_id3.resize(10 + 128, 0);
    with_id3.insert(with_id3.end(), bytes.begin(), bytes.end());
    auto id3_path = scratch.path() / "id3.wv";
    write_bytes(id3_path, with_id3);
    EXPECT_EQ(open_reader(id3_path), std::nullopt);
    auto id3_reader = open_file(id3_path);
    ASSERT_TRUE(id3_reader) << id3_reader.error().display();
    EXPECT_EQ((*id3_reader)->format_info().short_name, "wavpack");
}

TEST(WavpackFiles, DecoderRefusesPacketsThatDoNotMakeWholeGroups) {
    auto reader = open_file(fixture("s16_six.wv"));
    ASSERT_TRUE(reader);
    auto decoder = decoder_for(**reader);
    auto packet = (*reader)->next_packet();
    ASSERT_TRUE(packet && *packet);
    auto reference = reference_values("s16_six", 2, false);

    // A start trim of 1000 frames on the first group.
    media::Packet trimmed = **packet;
    // The trim is counted in frames; with six channels it skips 6000 interleaved values, the
    // offset used in the comparison below.
    trimmed.trim_start = 1000;
    auto buffer = decoder->decode(trimmed);
    ASSERT_TRUE(buffer) << buffer.error().display();
    EXPECT_EQ((*buffer)->frames(), (*packet)->dur - 1000);
    Decoded got;
    append_values(**buffer, got);
    EXPECT_EQ(first_mismatch(got.values, reference, 6000), got.values.size());

    // Without its last block the group is unfinished.
    auto blocks = blocks_of((*packet)->data);
    ASSERT_EQ(blocks.size(), 4u);  // front pair, centre, LFE, back pair
    media::Packet cut = **packet;
    // Cutting at the start of the last block leaves three intact blocks. Each parses by itself, so
    // the refusal must come from the missing channels.
    cut.data.resize(blocks.back().first);
    auto refused = decoder->decode(cut);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "malformed stream: wavpack: packet does not match the stream's layout");
    // The earlier decode succeeded, so a zero here shows that a failure clears the last buffer
    // instead of leaving old audio in it.
    EXPECT_EQ(decoder->last_decoded().frames(), 0u);

    media::Packet short_tail = **packet;
    // Ten bytes after the last block are too few for another header.
    short_tail.data.resize(short_tail.data.size() + 10, 0);
    auto truncated = decoder->decode(short_tail);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().text, "wavpack: truncated packet");

    media::Packet overrun = **packet;
    // One byte less leaves the last header claiming more data than the packet holds.
    overrun.data.resize(overrun.data.size() - 1);
    auto over = decoder->decode(overrun);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, "wavpack: block overruns its packet");

    // A corrupted block body is refused by the block decoder, and the next packet decodes.
    media::Packet corrupt = **packet;
    // Changes 100 bytes near the end of the first block and leaves its header alone, so the fault
    // is met in decoding the body. The first block must be longer than 200 bytes plus its header,
    // or the range would reach into the header or wrap below zero.
    for (std::size_t i = blocks[1].first - 200; i < blocks[1].first - 100; ++i) corrupt.data[i] ^= 0x5A;
    auto bad = decoder->decode(corrupt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "wavpack: undecodable block");
    // The same decoder is used without a reset, so a refused packet must not spoil the next one.
    auto good = decoder->decode(**packet);
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)->frames(), (*packet)->dur);
}

}  // namespace
}  // namespace larkspin::audio_format::wavpack::test
