/*
 * Builds small DSF and DSDIFF files in memory, writes them to a temporary directory and parses
 * their headers back through a real file source. A builder struct describes the file, the fixture
 * turns its bytes into an open source, and the tests compare header fields, error texts or the
 * derived channel layout with known values. The refusal and layout tests are driven by tables: a
 * row changes a few fields of the builder struct before the bytes are made, so a failure points at
 * those fields.
 */
#include "core/audio_format/dsd/parser.hpp"

#include <gtest/gtest.h>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/media/file_source.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::dsd {
namespace {

using channels::ChannelPos;
namespace files = test::dsd_files;

class DsdParser : public ::testing::Test {
protected:
    // The counter gives every call its own file name, f0, f1 and so on, so a source still open
    // from an earlier call in the same test keeps its bytes.
    std::unique_ptr<media::FileSource> open(const files::Bytes& bytes) {
        const auto path = dir_.path() / ("f" + std::to_string(counter_++));
        files::write(path, bytes);
        auto file = media::FileSource::open(path.string());
        EXPECT_TRUE(file);
        return std::move(*file);
    }
    // The source is a temporary that dies at the end of this statement, so only the header or
    // error returned by value is left to the caller.
    tl::expected<DsdHeader, DsdError> dsf(const files::Dsf& f) { return parse_dsf_header(*open(files::build(f))); }
    tl::expected<DsdHeader, DsdError> dff(const files::Dff& f) { return parse_dff_header(*open(files::build(f))); }

    test::TempDir dir_;
    int counter_ = 0;
};

TEST_F(DsdParser, DsfStereoHeaderAndPosition) {
    files::Dsf f;
    // Three blocks of 4096 bytes for each of two channels, 24576 bytes in all.
    f.data.assign(2 * 4096 * 3, 0x69);
    auto source = open(files::build(f));
    auto h = parse_dsf_header(*source);
    ASSERT_TRUE(h) << h.error().display();
    EXPECT_EQ(h->block_size, 4096u);
    EXPECT_TRUE(h->lsb_first);
    EXPECT_FALSE(h->is_dff);
    EXPECT_EQ(h->layout, DsdLayout::Stereo);
    EXPECT_EQ(h->channel_count, 2);
    EXPECT_EQ(h->sample_rate, 2'822'400u);
    // 92 is the 28-byte DSD chunk, the 52-byte fmt chunk and the 12-byte header of the data chunk.
    EXPECT_EQ(h->data_offset, 92u);
    EXPECT_EQ(h->data_length, f.data.size());  // the chunk size minus its 12-byte header
    // Samples are counted per channel at one bit each: 12288 bytes per channel times 8 is 98304,
    // and the channel count does not enter.
    EXPECT_EQ(h->sample_count, 4096u * 3 * 8);
    // A DSF header stores its numeric channel type here. std::get throws if the variant holds the
    // other kind of channel information, so this line also checks which kind the parser stored.
    EXPECT_EQ(std::get<std::uint32_t>(h->channel_info), 2u);
    EXPECT_EQ(source->seek(media::Whence::Current, 0).value(), 92u);  // left at the audio data
    // A frame unit is the smallest piece that holds data for every channel. DSF interleaves whole
    // blocks, so it is 4096 x 2.
    EXPECT_EQ(frame_unit(*h), 8192u);
    EXPECT_EQ(channel_layout(*h), (channels::Layout{ChannelPos::FrontLeft, ChannelPos::FrontRight}));
}

TEST_F(DsdParser, DsfRefusals) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // work on the builder struct alone.
        void (*edit)(files::Dsf&);
        std::string text;
    };
    const Case cases[] = {
        {"off-by-one rate", [](files::Dsf& f) { f.rate = 2'822'401; }, "unsupported sample rate 2822401 Hz"},
        {"rate 0", [](files::Dsf& f) { f.rate = 0; }, "unsupported sample rate 0 Hz"},
        {"nine channels", [](files::Dsf& f) { f.channels = 9; }, "unsupported channel count 9"},
        {"no channels", [](files::Dsf& f) { f.channels = 0; }, "unsupported channel count 0"},
        {"rate reported first",
         [](files::Dsf& f) {
             // Nine channels are refused on their own, as an earlier row shows. With both fields
             // wrong, the rate text proves that the rate is checked first.
             f.channels = 9;
             f.rate = 44'100;
         },
         "unsupported sample rate 44100 Hz"},
        {"RIFF", [](files::Dsf& f) { f.magic = "RIFF"; }, "not a DSD container (bad magic [82, 73, 70, 70])"},
        {"no fmt", [](files::Dsf& f) { f.fmt_id = "fmtx"; }, "malformed: missing fmt chunk"},
        {"no data", [](files::Dsf& f) { f.data_id = "DATA"; }, "malformed: missing data chunk"},
        // Playback could neither de-interleave a zero block nor read a frame
        // larger than one step, so both are refused before anything plays.
        {"block size 0", [](files::Dsf& f) { f.block_size = 0; }, "malformed: block size per channel is 0"},
        {"oversized block",
         [](files::Dsf& f) { f.block_size = 32'769; },
         "malformed: block of 32769 bytes x 2 channels exceeds 65536 bytes"},
    };
    for (const auto& c : cases) {
        files::Dsf f;
        // One full 4096-byte block for each of the two default channels. The edit comes
        // afterwards, so it has the last word on every field.
        f.data.assign(8192, 0x69);
        c.edit(f);
        auto h = dsf(f);
        ASSERT_FALSE(h) << c.name;
        EXPECT_EQ(h.error().display(), c.text) << c.name;
    }
    // Callers branch on the kind, not on the text.
    files::Dsf odd_rate;
    odd_rate.rate = 44'100;
    EXPECT_EQ(dsf(odd_rate).error().kind, DsdError::Kind::UnsupportedSampleRate);
    files::Dsf nine;
    nine.channels = 9;
    EXPECT_EQ(dsf(nine).error().kind, DsdError::Kind::UnsupportedChannelCount);
    // The largest block frame a step can read is still accepted.
    files::Dsf largest;
    // 32768 x 2 channels is exactly 65536 bytes. The table's 32769 gives 65538 and is refused, so
    // the two cases pin the limit from both sides.
    largest.block_size = 32'768;
    largest.data.assign(65'536, 0x69);
    EXPECT_TRUE(dsf(largest));

    // A file cut inside the fmt chunk is an I/O failure.
    auto cut = files::build(files::Dsf{});
    // The fmt chunk spans bytes 28 to 80, so 50 bytes leave its 12-byte chunk header and only the
    // first 10 bytes of its content.
    cut.resize(50);
    auto h = parse_dsf_header(*open(cut));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind, DsdError::Kind::Io);
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // text comes from the failed read and is left open.
    EXPECT_EQ(h.error().display().rfind("io: ", 0), 0u);
}

TEST_F(DsdParser, DsdiffHeaderFindsAudioAfterOddChunks) {
    files::Dff f;
    // 1001 bytes per channel, an odd count, but 2002 in total, so the audio chunk itself needs no
    // pad byte.
    f.data.assign(2 * 1001, 0x69);
    f.before_audio.push_back({"COMT", files::Bytes(13, 'x')});  // odd: one pad byte follows
    f.before_audio.push_back({"DIIN", files::Bytes(7, 'y')});
    // A chunk behind the audio must not change the reported offset or length.
    f.after_audio.push_back({"ID3 ", files::id3_tag({{"TIT2", "Inside"}})});
    const auto bytes = files::build(f);
    auto h = parse_dff_header(*open(bytes));
    ASSERT_TRUE(h) << h.error().display();
    EXPECT_TRUE(h->is_dff);
    EXPECT_FALSE(h->lsb_first);
    // DSDIFF interleaves single bytes and has no block size, which is why the frame unit below is
    // 2, one byte per channel.
    EXPECT_FALSE(h->block_size);
    EXPECT_EQ(h->data_length, 2002u);
    EXPECT_EQ(h->sample_count, 1001u * 8);
    // Guards the indexing below. The comparison can be strict because the ID3 chunk still follows
    // the audio.
    ASSERT_LT(h->data_offset + 2002, bytes.size());
    // The chunk header is a four-byte id and an eight-byte size, so the id starts 12 bytes before
    // the data and its fourth character, the space, lies 9 before.
    EXPECT_EQ(bytes[h->data_offset - 12], 'D');  // the "DSD " chunk header precedes the data
    EXPECT_EQ(bytes[h->data_offset - 9], ' ');
    EXPECT_EQ(frame_unit(*h), 2u);
    EXPECT_EQ(channel_layout(*h), (channels::Layout{ChannelPos::FrontLeft, ChannelPos::FrontRight}));
}

TEST_F(DsdParser, DsdiffRefusals) {
    struct Case {
        const char* name;
        void (*edit)(files::Dff&);
        std::string text;
    };
    const Case cases[] = {
        {"DST form", [](files::Dff& f) { f.form_type = "DST "; }, "malformed: FRM8 form type != DSD"},
        {"DST audio", [](files::Dff& f) { f.audio_id = "DST "; }, "malformed: DFF missing DSD chunk"},
        {"PROP type", [](files::Dff& f) { f.prop_type = "SNX "; }, "malformed: PROP type != SND"},
        {"no FS", [](files::Dff& f) { f.with_fs = false; }, "malformed: DFF missing FS sub-chunk"},
        {"no CHNL", [](files::Dff& f) { f.with_chnl = false; }, "malformed: DFF missing CHNL sub-chunk"},
        {"rate", [](files::Dff& f) { f.rate = 0; }, "unsupported sample rate 0 Hz"},
        {"channels",
         [](files::Dff& f) {
             f.channels = 9;
             f.ids.clear();
         },
         "unsupported channel count 9"},
    };
    for (const auto& c : cases) {
        files::Dff f;
        f.data.assign(64, 0x69);
        c.edit(f);
        auto h = dff(f);
        ASSERT_FALSE(h) << c.name;
        EXPECT_EQ(h.error().display(), c.text) << c.name;
    }
    auto riff = files::build(files::Dff{});
    // Only the first four bytes change, so the rest is still a DSDIFF form. The numbers in the
    // expected text are the ASCII codes of R, I, F and F.
    riff[0] = 'R';
    riff[1] = 'I';
    riff[2] = 'F';
    riff[3] = 'F';
    EXPECT_EQ(parse_dff_header(*open(riff)).error().display(), "not a DSD container (bad magic [82, 73, 70, 70])");
}

TEST_F(DsdParser, ChannelLayouts) {
    using L = channels::Layout;
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::vector<std::string> ids;
        // Overrides the size the CHNL chunk declares. With 6, the two-byte count and one four-byte
        // id fit, so the second id lies outside the chunk. The ids in that row are right then
        // left, so the default left-right result proves they were not used.
        std::optional<std::uint64_t> chnl_size;
        L expected;
    };
    // Ids decide the layout, in file order, only if all are known and there is one per channel.
    // Otherwise the default layout for the channel count applies, so one unknown id also discards
    // the known one beside it.
    const Case cases[] = {
        {"master pair", 2, {"MLFT", "MRGT"}, {}, L{ChannelPos::FrontLeft, ChannelPos::FrontRight}},
        {"5.1", 6, {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "}, {},
         L{ChannelPos::FrontLeft, ChannelPos::FrontRight, ChannelPos::FrontCentre, ChannelPos::Lfe,
           ChannelPos::RearLeft, ChannelPos::RearRight}},
        {"reordered", 3, {"C   ", "SRGT", "SLFT"}, {},
         L{ChannelPos::FrontCentre, ChannelPos::FrontRight, ChannelPos::FrontLeft}},
        {"unknown id", 2, {"SLFT", "XXXX"}, {}, channels::default_layout(2)},
        {"too few ids", 3, {"SLFT", "SRGT"}, {}, channels::default_layout(3)},
        {"CHNL too short for its ids", 2, {"SRGT", "SLFT"}, 6, channels::default_layout(2)},
        {"mono", 1, {"C   "}, {}, channels::default_layout(1)},
    };
    for (const auto& c : cases) {
        files::Dff f;
        f.channels = c.channels;
        f.ids = c.ids;
        f.chnl_size = c.chnl_size;
        f.data.assign(c.channels * 8u, 0x69);
        auto h = dff(f);
        ASSERT_TRUE(h) << c.name << ": " << h.error().display();
        EXPECT_EQ(channel_layout(*h), c.expected) << c.name;
    }

    files::Dsf quad;
    quad.channels = 4;
    // Four channels have more than one DSF layout, so the type must decide: 5 means front left,
    // front right, centre and LFE, while 4, tried below on the same file, gives the default
    // layout.
    quad.channel_type = 5;
    quad.data.assign(4 * 4096, 0x69);
    EXPECT_EQ(channel_layout(dsf(quad).value()),
              (L{ChannelPos::FrontLeft, ChannelPos::FrontRight, ChannelPos::FrontCentre, ChannelPos::Lfe}));
    quad.channel_type = 4;
    EXPECT_EQ(channel_layout(dsf(quad).value()), channels::default_layout(4));
    files::Dsf mono;
    mono.channels = 1;
    mono.channel_type = 1;
    mono.data.assign(4096, 0x69);
    // value() throws when parsing failed, which ends the test here instead of comparing an empty
    // result.
    auto m = dsf(mono).value();
    EXPECT_EQ(m.layout, DsdLayout::Mono);
    EXPECT_EQ(channel_layout(m), channels::default_layout(1));
}

}  // namespace
}  // namespace larkspin::dsd
