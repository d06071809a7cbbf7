// Header reading, refusals, the support check, cut-short detection and the two
// scan functions, over hand-built files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/audio_format/ape/ape_reader.hpp"
#include "core/audio_format/ape/registration.hpp"
#include "core/audio_format/ape/scan.hpp"
#include "core/audio_format/ape/support.hpp"
#include "core/media/file_source.hpp"
#include "ape_file_builder.hpp"
#include "fake_frame_decoder.hpp"
#include "support/allocation_counter.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::audio_format::ape {
namespace {

using test::ApeLayout;
using test::build_ape;

// Tests over files assembled in memory and written to a temporary folder. open() goes straight to
// ApeReader::create() with a fake frame decoder, so neither the probe nor real compressed audio
// takes part.
class ApeHeaderTest : public ::testing::Test {
protected:
    // The default name is reused, so a second call replaces the previous file. Tests that need two
    // files at once must name them.
    std::filesystem::path write(const std::vector<std::uint8_t>& bytes, const std::string& name = "a.ape") {
        auto path = dir_.path() / name;
        test::write_file(path, bytes);
        return path;
    }

    media::Result<std::unique_ptr<ApeReader>> open(const std::filesystem::path& path) {
        auto file = media::FileSource::open(path.string());
        if (!file) return tl::unexpected(file.error());
        return ApeReader::create(std::make_unique<media::MediaSource>(std::move(*file)), {},
                                 test::fake_factory(control_));
    }

    // Gives success a text too, so one string comparison covers both outcomes and a failure prints
    // the error that came instead.
    std::string create_error(const std::filesystem::path& path) {
        auto reader = open(path);
        return reader ? std::string("created") : reader.error().display();
    }

    larkspin::test::TempDir dir_;
    std::shared_ptr<test::FakeControl> control_ = std::make_shared<test::FakeControl>();
};

// A layout with a version below 3980, where the file has no separate descriptor. The result
// replaces a whole ApeLayout, so fields must be changed after it is assigned.
ApeLayout old_layout(std::uint16_t version = 3950) {
    ApeLayout l;
    l.version = version;
    l.final_blocks = 1000;
    return l;
}

TEST_F(ApeHeaderTest, RefusedHeadersAreInvalidWhenPlayedAndNotApeInTheScan) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Builds the default file with one change applied, so a refusal can be put down to that
    // change.
    auto with = [](auto change) {
        ApeLayout l;
        change(l);
        return build_ape(l);
    };
    // These two files mark the edge of the search for the magic: at offset 1,048,576 it is not
    // found any more, at 1,048,575 it still is.
    std::vector<std::uint8_t> far_magic(1'048'576, 0);
    auto file = build_ape(ApeLayout{});
    far_magic.insert(far_magic.end(), file.begin(), file.end());
    std::vector<std::uint8_t> just_inside(1'048'575, 0);
    just_inside.insert(just_inside.end(), file.begin(), file.end());
    ASSERT_EQ(write(just_inside, "inside.ape"), dir_.path() / "inside.ape");
    EXPECT_EQ(create_error(dir_.path() / "inside.ape"), "created");

    // Several cases lie just past a limit. 4,000,004 bytes of seek table are 1,000,001 entries of
    // 4 bytes, 8,388,609 is 8 MiB plus one, and 1,001 final blocks are one more than a frame of
    // 1,000 may hold.
    const Case cases[] = {
        {"magic 1 MiB after the data start", far_magic},
        {"no magic at all", with([](ApeLayout& l) { l.magic = "MAX "; })},
        {"old layout never finalised", with([](ApeLayout& l) { l = old_layout(); l.total_frames = 0; })},
        {"seek table of 4,000,004 bytes", with([](ApeLayout& l) { l.seek_table_bytes = 4'000'004; })},
        {"seek table larger than the file", [&] {
             ApeLayout l;
             // 40,000 bytes is far below the 4,000,000 byte limit, so it is the file's length that
             // makes this claim impossible.
             l.seek_table_bytes = 40'000;
             auto bytes = build_ape(l);
             bytes.resize(200);  // the header is whole, the table could not be
             return bytes;
         }()},
        {"old seek table above 1,000,000 entries",
         with([](ApeLayout& l) { l = old_layout(); l.flags = 0x10; l.seek_table_bytes = 4'000'004; })},
        {"WAV header above 8 MiB", with([](ApeLayout& l) { l.wav_header_bytes = 8'388'609; })},
        {"no channels", with([](ApeLayout& l) { l.channels = 0; })},
        {"33 channels", with([](ApeLayout& l) { l.channels = 33; })},
        {"no blocks per frame", with([](ApeLayout& l) { l.blocks_per_frame = 0; l.final_blocks = 0; })},
        {"frame too long below level 5000", with([](ApeLayout& l) { l.level = 4000; l.blocks_per_frame = 1'000'001; })},
        {"frame too long at level 5000", with([](ApeLayout& l) { l.level = 5000; l.blocks_per_frame = 10'000'001; })},
        {"final frame longer than the others", with([](ApeLayout& l) { l.blocks_per_frame = 1000; l.final_blocks = 1001; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = write(c.bytes);
        // The same file goes through three entry points: playing reports a malformed stream, the
        // scan says that it is not this format, and the duration query gives no value.
        EXPECT_EQ(create_error(path), "malformed stream: ape: invalid file header");
        EXPECT_EQ(open_reader(path.string()), "not a Monkey's Audio stream");
        EXPECT_EQ(held_duration_ms(path.string()), std::nullopt);
    }
}

// A WAV header claiming the 8 MiB the reader accepts, in a file of a few
// hundred bytes: refused as a header cut short is, with no room taken for the
// claim first.
TEST_F(ApeHeaderTest, AWavHeaderClaimingMoreThanTheFileHoldsIsCutShortWithoutHoldingTheClaim) {
    auto bytes = build_ape(ApeLayout{});
    for (int i = 0; i < 4; ++i)  // the descriptor's WAV header length
        bytes[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((8u << 20) >> (8 * i));
    // The length is stored little-endian: 8 MiB is 0x00800000, so bytes 20 to 23 become 00, 00,
    // 80, 00.
    const auto path = write(bytes);
    // The counter is reset after the file has been built and written, so that only allocations
    // made while opening it count.
    larkspin::test::reset_largest_allocation();
    const std::string error = create_error(path);
    // The bound is half the claimed 8 MiB, so a buffer sized from the claim would exceed it, while
    // the reader's ordinary allocations have room.
    EXPECT_LT(larkspin::test::largest_allocation(), std::size_t{4} << 20);
    EXPECT_EQ(error, media::Error::unexpected_eof().display());
}

// The refusal test rejects this same length at level 4000, and 10,000,001 at level 5000, so the
// level has to be known before the frame length is judged.
TEST_F(ApeHeaderTest, LongFramesAreAcceptedUpToTheLimitOfTheirLevel) {
    ApeLayout l;
    l.level = 5000;
    l.blocks_per_frame = 1'000'001;  // above the limit of lower levels only
    auto reader = open(write(build_ape(l)));
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ((*reader)->stream_info().blocks_per_frame, 1'000'001u);
}

// Each refusal has a reason that the scan returns and the log records, while the caller who plays
// the file gets one general message.
TEST_F(ApeHeaderTest, SupportCheckReasons) {
    auto& log = larkspin::test::LogCapture::instance();
    struct Case {
        const char* name;
        ApeLayout layout;
        std::size_t cut_to = 0;  // 0: whole file
        // No value means that the scan must let the file pass, which does not promise that it
        // plays.
        std::optional<std::string> reason;
    };
    auto with = [](auto change) {
        ApeLayout l;
        change(l);
        return l;
    };
    // The 64 MiB case needs no particular bit depth: 8 channels of 10,000,000 blocks are
    // 80,000,000 bytes even at one byte a sample, against a limit of 67,108,864. In the smaller
    // seek entry case, 300 after 400 is read as 2^32 + 300, so the table still rises.
    std::vector<Case> cases{
        {"sample rate 0", with([](ApeLayout& l) { l.rate = 0; }), 0, "a Monkey's Audio stream with an impossible layout"},
        {"fewer seek entries than frames", with([](ApeLayout& l) { l.seek_table = std::vector<std::uint32_t>{200, 300}; }), 0,
         "a Monkey's Audio stream with an impossible layout"},
        // Read from a file, a smaller entry is a wrap past 4 GiB: frame 2 then lies beyond the end.
        {"smaller seek entry", with([](ApeLayout& l) { l.seek_table = std::vector<std::uint32_t>{200, 400, 300}; }), 0,
         std::nullopt},
        {"frame above 64 MiB of PCM",
         with([](ApeLayout& l) { l.level = 5000; l.channels = 8; l.blocks_per_frame = 10'000'000; }), 0,
         "a Monkey's Audio stream with an impossible layout"},
        {"format 3949", old_layout(3949), 0, "Monkey's Audio older than format 3950"},
        {"format 3950", old_layout(3950), 0, std::nullopt},
        {"cut inside frame 0", ApeLayout{}, 200, "a Monkey's Audio file cut short inside its first frame"},
        {"floating point", with([](ApeLayout& l) { l.magic = "MACF"; l.flags = 0x1000; l.bits = 32; l.channels = 1; }), 0,
         "floating-point Monkey's Audio"},
        {"32-bit stereo", with([](ApeLayout& l) { l.bits = 32; }), 0, "32-bit multichannel Monkey's Audio"},
        {"32-bit mono", with([](ApeLayout& l) { l.bits = 32; l.channels = 1; }), 0, std::nullopt},
        {"12-bit passes the scan", with([](ApeLayout& l) { l.bits = 12; }), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = build_ape(c.layout);
        if (c.cut_to) bytes.resize(c.cut_to);
        auto path = write(bytes);
        EXPECT_EQ(open_reader(path.string()), c.reason);
        // Files the scan accepts are not opened here, as some of them fail later for another
        // reason; the 12-bit one is refused by create() with its own message.
        if (!c.reason) continue;
        EXPECT_EQ(create_error(path), "unsupported feature: ape: this stream is not supported");
        // The precise reason appears only in the log, so this ties it to the text the scan
        // returned for the same file.
        EXPECT_NE(log.text().find("ape: refusing the stream reason=\"" + *c.reason + "\""), std::string::npos);
    }
}

// A file that cannot be opened says nothing about its format, so both functions answer with no
// value instead of a refusal.
TEST_F(ApeHeaderTest, ScanDoesNotRefuseWhatItCannotOpen) {
    EXPECT_EQ(open_reader((dir_.path() / "missing.ape").string()), std::nullopt);
    EXPECT_EQ(held_duration_ms((dir_.path() / "missing.ape").string()), std::nullopt);
}

// The counterpart of the 12-bit case in the support check: the scan passes such a file, and
// create() then refuses it because of the bit depth.
TEST_F(ApeHeaderTest, UnusualBitDepthFailsOnlyWhenPlayed) {
    ApeLayout l;
    l.bits = 12;
    EXPECT_EQ(create_error(write(build_ape(l))), "unsupported feature: ape: unsupported bit depth");
}

TEST_F(ApeHeaderTest, TrackAndCodecParameters) {
    struct Case {
        std::uint16_t channels;
        std::uint16_t bits;
        media::ChannelsDesc desc;
        media::SampleFormat format;
    };
    // One and two channels get speaker positions, while three get only a count with no positions
    // assigned.
    const Case cases[] = {
        {1, 16, media::ChannelsDesc::positioned(media::kFrontCentre), media::SampleFormat::S16},
        {2, 8, media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight), media::SampleFormat::U8},
        {3, 24, media::ChannelsDesc::discrete_count(3), media::SampleFormat::S24},
        {1, 32, media::ChannelsDesc::positioned(media::kFrontCentre), media::SampleFormat::S32},
    };
    for (const auto& c : cases) {
        // Makes one number out of both parameters, such as 324 for 3 channels at 24 bits.
        SCOPED_TRACE(c.channels * 100 + c.bits);
        ApeLayout l;
        l.channels = c.channels;
        l.bits = c.bits;
        l.rate = 48000;
        auto reader = open(write(build_ape(l)));
        ASSERT_TRUE(reader) << reader.error().display();
        const auto& r = **reader;
        EXPECT_EQ(r.format_info().id, 0xED616320u);
        EXPECT_EQ(r.format_info().short_name, "ape");
        EXPECT_EQ(r.format_info().long_name, "Monkey's Audio");
        ASSERT_EQ(r.tracks().size(), 1u);
        const auto& p = r.tracks()[0].params;
        EXPECT_EQ(r.tracks()[0].id, 0u);
        EXPECT_EQ(p.codec, 0x2002u);
        EXPECT_EQ(p.sample_rate, 48000u);
        EXPECT_EQ(p.time_base, (media::TimeBase{1, 48000}));
        // Two full frames of 73,728 blocks and a final one of 1,000 make 148,456.
        EXPECT_EQ(p.n_frames, 2u * 73728 + 1000);
        EXPECT_EQ(p.channels, c.desc);
        EXPECT_EQ(p.sample_format, c.format);
        EXPECT_EQ(p.bits_per_sample, c.bits);
        // Packets are smaller than the file's frames: a full frame of 73,728 blocks needs at least
        // 18 packets of 4,096.
        EXPECT_EQ(p.max_frames_per_packet, 4096u);
        EXPECT_EQ(r.leading_record().frames, 2u * 73728 + 1000);
        EXPECT_EQ(r.leading_record().time_base, (media::TimeBase{1, 48000}));
        // Bytes for one sample of every channel: 3 channels at 24 bits give 9.
        EXPECT_EQ(r.stream_info().block_align, c.channels * (c.bits / 8));
        // Compares addresses, so the result must be the reader's own track entry and not a copy.
        EXPECT_EQ(r.default_track(media::CodecKind::Audio), &r.tracks()[0]);
    }
}

TEST_F(ApeHeaderTest, LeadingId3v2TagAndJunkArePassedOver) {
    auto file = build_ape(ApeLayout{});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> prefix;
        std::uint32_t junk;
    };
    // Appends `zeros` zero bytes and then `b` to the first vector, which is taken by value so that
    // the caller's data is not changed.
    auto concat = [](std::vector<std::uint8_t> a, std::size_t zeros, std::vector<std::uint8_t> b = {}) {
        a.resize(a.size() + zeros, 0);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // An ID3v2 tag is a 10-byte header and its body, with another 10 bytes if it has a footer. So
    // the first case is 10 + 100 + 37 = 147, and the second is 10 + 100 + 10 + 3 = 123.
    const Case cases[] = {
        {"tag with zero padding", concat(test::id3_tag(100, false), 37), 147},
        // With a footer the data starts behind it; padding there is junk the search passes over.
        {"tag with footer and padding", concat(test::id3_tag(100, true), 3), 123},
        {"junk without a tag", std::vector<std::uint8_t>(5, 'j'), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.prefix;
        bytes.insert(bytes.end(), file.begin(), file.end());
        auto reader = open(write(bytes));
        ASSERT_TRUE(reader) << reader.error().display();
        EXPECT_EQ((*reader)->stream_info().junk_length, c.junk);
        // Frame positions are counted from behind the junk, so finding all three frames shows that
        // the junk was added to them.
        EXPECT_EQ((*reader)->whole_frames(), 3u);
    }
}

TEST_F(ApeHeaderTest, DescriptorAndHeaderLongerThanTheirStructsAreSkipped) {
    ApeLayout l;
    l.descriptor_bytes = 64;
    l.header_bytes = 40;
    l.terminating_bytes = 8;
    auto reader = open(write(build_ape(l)));
    ASSERT_TRUE(reader) << reader.error().display();
    const auto& info = (*reader)->stream_info();
    // The first frame follows the 64-byte descriptor, the 40-byte header, 12 bytes of seek table
    // and the 44-byte WAV header: 160. The next ones follow at steps of 101 bytes. Reading the
    // longer structures at a fixed size would shift everything behind them.
    EXPECT_EQ(info.seek_table, (std::vector<std::uint64_t>{160, 261, 362}));
    EXPECT_EQ(info.wav_header, std::vector<std::uint8_t>(44, 'W'));
    EXPECT_EQ(info.terminating_bytes, 8u);
    EXPECT_EQ(info.total_blocks, 2u * 73728 + 1000);
}

TEST_F(ApeHeaderTest, OldLayoutOptionalFields) {
    struct Case {
        std::uint16_t flags;
        std::uint16_t bits;
    };
    // In the expected values, 0x1 goes with 8 bits, 0x8 with 24 and neither with 16, and 0x20 goes
    // with a missing WAV header. 0x4 and 0x10 change none of the values checked, but the fields
    // behind them must still be read from the right place.
    for (const Case& c : {Case{0x0, 16}, Case{0x1 | 0x4, 8}, Case{0x8 | 0x10, 24}, Case{0x20 | 0x4 | 0x10, 16}}) {
        SCOPED_TRACE(c.flags);
        ApeLayout l = old_layout(3970);
        l.flags = c.flags;
        l.terminating_bytes = 12;
        auto reader = open(write(build_ape(l)));
        ASSERT_TRUE(reader) << reader.error().display();
        const auto& info = (*reader)->stream_info();
        EXPECT_EQ(info.bits_per_sample, c.bits);
        EXPECT_EQ(info.blocks_per_frame, 294'912u);
        // Zero stands for an unknown length of the frame data; whole_frame_count() then cannot
        // tell where the last frame ends.
        EXPECT_EQ(info.frame_data_bytes, 0u);
        EXPECT_EQ(info.terminating_bytes, 12u);
        EXPECT_EQ(info.wav_header.size(), (c.flags & 0x20) ? 0u : 44u);
        ASSERT_EQ(info.seek_table.size(), 3u);
        // Only the distance between entries is compared, because the position of the first frame
        // moves with the optional fields.
        EXPECT_EQ(info.seek_table[1] - info.seek_table[0], 101u);
    }
}

// Fills in a stream description directly, with no file or header parsing, so a test can choose a
// seek table and file length that do not belong together. A `data_bytes` of 0 means that the
// length of the frame data is unknown.
ApeStreamInfo frames_info(std::vector<std::uint64_t> table, std::uint64_t file_length, std::uint64_t data_bytes) {
    ApeStreamInfo info;
    info.version = 3990;
    info.channels = 2;
    info.bits_per_sample = 16;
    info.block_align = 4;
    info.sample_rate = 44100;
    info.blocks_per_frame = 1000;
    info.final_frame_blocks = 10;
    // The count must be taken before the table is moved on the next line; afterwards `table` no
    // longer has its entries.
    info.total_frames = static_cast<std::uint32_t>(table.size());
    info.seek_table = std::move(table);
    // Table entries are relative to the end of the junk, so an entry of 100 means byte 110 of the
    // file.
    info.junk_length = 10;
    info.file_length = file_length;
    info.frame_data_bytes = data_bytes;
    return info;
}

TEST(ApeWholeFrames, CountsFramesWhoseDataIsInTheFile) {
    struct Case {
        const char* name;
        std::uint64_t file_length;
        std::uint64_t data_bytes;
        std::uint32_t whole;
    };
    // Frames at 100, 200, 300 (absolute 110, 210, 310); data ends at 10 + 100 + 290 = 400.
    const Case cases[] = {
        {"whole file", 400, 290, 3},
        {"ends inside the last frame", 399, 290, 2},
        {"last frame starts exactly at the end", 310, 290, 2},
        {"ends inside frame 1", 250, 290, 1},
        {"ends inside frame 0", 150, 290, 0},
        {"old layout: last frame taken as present", 320, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame counts when the next one starts inside the file. At a length of 250, frame 0
        // ends at 210 and counts, while frame 1 would need 310. The last frame has no successor:
        // it is measured by the end of the data, or, when that is unknown, counted once it has
        // started, as at 320.
        EXPECT_EQ(whole_frame_count(frames_info({100, 200, 300}, c.file_length, c.data_bytes)), c.whole);
    }
}

TEST(ApeWholeFrames, SeekTableEntriesWidenedPast4GiBStayOrdered) {
    // Entries read as 0xFFFFFF00 then 0x10 are 0xFFFFFF00 and 2^32 + 0x10.
    auto info = frames_info({0xFFFFFF00u, (std::uint64_t{1} << 32) + 0x10}, (std::uint64_t{1} << 32) + 0x1000, 0);
    // Once widened, the second entry lies 272 bytes above the first, and the file reaches past
    // both. Left at 0x10 it would be the smaller one, and the table would be refused as
    // decreasing.
    EXPECT_EQ(whole_frame_count(info), 2u);
    EXPECT_EQ(unsupported_reason(info), std::nullopt);
}

TEST(ApeWholeFrames, DecreasingSeekTableIsAnImpossibleLayout) {
    // This table reaches the check without having been read from a file, where a smaller entry
    // would have been widened by 2^32, so the decrease is still there to be found.
    EXPECT_EQ(unsupported_reason(frames_info({100, 300, 200}, 400, 0)), "a Monkey's Audio stream with an impossible layout");
    // Entries past the announced frames are not looked at.
    auto info = frames_info({100, 200, 300, 50}, 400, 0);
    // Lowered after the table of four was built, so the smaller entry 50 lies outside the
    // announced frames.
    info.total_frames = 3;
    EXPECT_EQ(unsupported_reason(info), std::nullopt);
}

TEST_F(ApeHeaderTest, SeekTableWrapsAreWidenedWhenRead) {
    ApeLayout l;
    // The third entry is smaller than the second, so reading makes it 2^32 + 0x20. The second
    // needs no widening but is already close to 4 GiB.
    l.seek_table = std::vector<std::uint32_t>{204, 0xFFFFFFF0u, 0x20};
    auto reader = open(write(build_ape(l)));
    EXPECT_FALSE(reader);  // the later frames lie far beyond this small file
    auto bytes = build_ape(l);
    auto path = write(bytes);
    // Frame 0 would run from 204 to 0xFFFFFFF0, so not even the first frame is complete. A table
    // left unwidened would have been reported as an impossible layout instead.
    EXPECT_EQ(open_reader(path.string()), "a Monkey's Audio file cut short inside its first frame");
}

TEST_F(ApeHeaderTest, CutShortFileEndsWithItsLastWholeFrame) {
    ApeLayout l;  // 3 frames: 2 x 73728 + 1000 blocks at 44.1 kHz
    auto whole = build_ape(l);
    auto cut = whole;
    // The 10 missing bytes belong to the last frame, which is dropped as a whole; none of its
    // 1,000 blocks count as playable.
    cut.resize(cut.size() - 10);
    auto whole_path = write(whole, "whole.ape");
    auto cut_path = write(cut, "cut.ape");

    EXPECT_EQ(held_duration_ms(whole_path.string()), std::nullopt);
    // A value comes back only for a file that is cut short: 147,456 blocks at 44,100 Hz are 3,343
    // ms, rounded down.
    EXPECT_EQ(held_duration_ms(cut_path.string()), 2u * 73728 * 1000 / 44100);
    // Being cut short is no reason for refusal as long as the first frame is complete.
    EXPECT_EQ(open_reader(cut_path.string()), std::nullopt);

    auto& log = larkspin::test::LogCapture::instance();
    auto reader = open(cut_path);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_NE(log.text().find("ape: the file is cut short; it ends with its last whole frame frames_held=2 "
                              "frames_announced=3"),
              std::string::npos)
        << log.text();
    // The frame count, the playable blocks and the announced track length must agree, or a player
    // would wait for samples that never come.
    EXPECT_EQ((*reader)->whole_frames(), 2u);
    EXPECT_EQ((*reader)->playable_blocks(), 2u * 73728);
    EXPECT_EQ((*reader)->tracks()[0].params.n_frames, 2u * 73728);

    // The old layout does not know where its last frame ends: never cut short.
    ApeLayout old = old_layout(3990 - 20);
    auto old_bytes = build_ape(old);
    old_bytes.resize(old_bytes.size() - 10);
    auto old_path = write(old_bytes, "old.ape");
    EXPECT_EQ(held_duration_ms(old_path.string()), std::nullopt);
    auto old_reader = open(old_path);
    ASSERT_TRUE(old_reader);
    EXPECT_EQ((*old_reader)->whole_frames(), 3u);
}

// Below version 3980 the compression level decides the claim, and from 3980 on the descriptor
// length does, from 52 to 1,024. Versions outside 3000 to 9999 are not claimed.
TEST(ApeProbeCheck, ClaimsPlausibleHeadersOnly) {
    struct Case {
        const char* name;
        std::uint16_t version;
        std::uint16_t level;
        std::uint32_t descriptor;
        bool claims;
    };
    const Case cases[] = {
        {"old layout, level 3000", 3000, 3000, 0, true},
        {"old layout, level 1500", 3970, 1500, 0, false},
        {"old layout, level 5000", 3979, 5000, 0, true},
        {"version 2999", 2999, 2000, 52, false},
        {"descriptor 52", 3980, 0, 52, true},
        {"descriptor 51", 3990, 0, 51, false},
        {"descriptor 1024", 9999, 0, 1024, true},
        {"descriptor 1025", 3990, 0, 1025, false},
        {"version 10000", 10000, 0, 52, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view starts with the 4-byte magic, then the version and one more 16-bit field. That
        // makes 8 bytes, so in the newer layout the 32-bit descriptor length lands at offset 8.
        std::vector<std::uint8_t> view{'M', 'A', 'C', ' '};
        test::put16(view, c.version);
        test::put16(view, c.level);
        if (c.version >= 3980) {
            view.resize(8);
            test::put32(view, c.descriptor);
        } else {
            // The old layout has no descriptor length, but the view is still filled to 12 bytes,
            // because the check reports a shorter one as ended too early.
            view.resize(12, 0);
        }
        // There are two levels of answer: the outer result tells whether the view was long enough
        // to judge, and the optional inside it whether the format is claimed.
        auto claim = probe_check(view);
        ASSERT_TRUE(claim);
        EXPECT_EQ(claim->has_value(), c.claims);
        if (c.claims) {
            EXPECT_EQ(**claim, 255);
        }
    }
    // Eleven bytes with version 0x0F96, which is 3990. The descriptor length takes bytes 8 to 11,
    // so its last byte is missing and the result is an error, not a refusal to claim.
    std::vector<std::uint8_t> short_view{'M', 'A', 'C', ' ', 0x96, 0x0F, 0, 0, 52, 0, 0};
    auto eof = probe_check(short_view);
    ASSERT_FALSE(eof);
    EXPECT_TRUE(eof.error().is_unexpected_eof());
    EXPECT_EQ(eof.error().display(), "out of bounds");
}

}  // namespace
}  // namespace larkspin::audio_format::ape
