// The framework's own readers and decoders over real files made by the ffmpeg
// tool: probing, exact decoding of lossless files, exact lengths of lossy ones
// after trims, seeking, chained Ogg streams and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/media/codec_params.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/probe_checks.hpp"
#include "fixtures.hpp"

namespace larkspin::media::ffmpeg::test {
namespace {

// Summing in double keeps small squares from vanishing in a large float total. No samples give 0
// instead of a division by zero; {0.5, -0.5} gives 0.5.
double rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// Null stands both for a revision the log does not have and for one without a title, so callers
// assert on the pointer first. It points into the log, which must outlive its use.
const Tag* find_title(const MetadataLog& log, std::size_t revision) {
    if (revision >= log.revisions.size()) return nullptr;
    for (const auto& t : log.revisions[revision].tags)
        if (t.standard == StandardTag::TrackTitle) return &t;
    return nullptr;
}

struct LosslessCase {
    const char* file;
    const char* format;
    std::uint32_t codec;
    SampleFormat sample_format;
};

// Samples are compared with ==, without tolerance, since a lossless file has one right answer.
// Each file holds 88200 frames, 2 s at 44100 Hz, whatever its channel count.
TEST(FfmpegEntries, LosslessFilesDecodeBitExactThroughTheChosenReader) {
    const LosslessCase cases[] = {
        {"s16.flac", "flac", codec::kFlac, SampleFormat::S16},   {"s24.flac", "flac", codec::kFlac, SampleFormat::S24},
        {"alac.m4a", "isomp4", codec::kAlac, SampleFormat::S16}, {"s16.wav", "wave", codec::kPcmS16Le, SampleFormat::S16},
        {"s24.wav", "wave", codec::kPcmS24Le, SampleFormat::S24}, {"f32.wav", "wave", codec::kPcmF32Le, SampleFormat::F32},
        {"u8.wav", "wave", codec::kPcmU8, SampleFormat::U8},      {"six.wav", "wave", codec::kPcmS16Le, SampleFormat::S16},
        {"s16.aiff", "aiff", codec::kPcmS16Be, SampleFormat::S16}, {"f32.aifc", "aiff", codec::kPcmF32Be, SampleFormat::F32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto reader = open_file(fixture(c.file));
        ASSERT_TRUE(reader) << reader.error().display();
        EXPECT_EQ((*reader)->format_info().short_name, c.format);
        const Track* track = (*reader)->default_track(CodecKind::Audio);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->params.codec, c.codec);
        EXPECT_EQ(track->params.sample_rate, 44100u);
        auto decoded = decode_all(**reader);
        // GoogleTest evaluates the streamed message only when the check fails, so end_error is
        // dereferenced only when it holds an error.
        EXPECT_FALSE(decoded.end_error) << decoded.end_error->display();
        EXPECT_EQ(decoded.decode_errors, 0);
        auto reference = reference_samples(fixture(c.file));
        std::size_t channels = std::string(c.file) == "six.wav" ? 6 : 2;
        EXPECT_EQ(decoded.channels, channels);
        EXPECT_EQ(decoded.frames, 88200u);
        // This has to stop the test on a difference: the loop below is bounded by the reference
        // alone and would run past the end of a shorter decode.
        ASSERT_EQ(decoded.samples.size(), reference.size());
        // Counts the leading samples that agree, so a bad decode reports its first differing index
        // and not one failure for each of 176400 stereo samples. When all agree, mismatch equals
        // the size; the message that indexes with it is then not evaluated.
        std::size_t mismatch = 0;
        while (mismatch < reference.size() && decoded.samples[mismatch] == reference[mismatch]) ++mismatch;
        EXPECT_EQ(mismatch, reference.size()) << decoded.samples[mismatch] << " vs " << reference[mismatch];
        // A channel count alone would not show which speaker is which. The mask 0x60F has bits 0
        // to 3, 9 and 10 set, six positions for six channels.
        if (channels == 6) {
            EXPECT_EQ(decoded.layout.kind, ChannelsDesc::Kind::Positioned);
            EXPECT_EQ(decoded.layout.mask, 0x60Fu);  // front L/R/C, LFE, side L/R
        }
        // A new decoder that has been given no packet must already answer last_decoded, with an
        // empty buffer.
        auto again = framework().registry.make(track->params, DecoderOptions{.trim = true});
        ASSERT_TRUE(again);
        EXPECT_EQ((*again)->last_decoded().frames(), 0u);
    }
}

// exact_length chooses the expected frame count: 88200 when true, otherwise half the reference's
// sample count, as its samples interleave two channels.
struct LossyCase {
    const char* file;
    const char* format;
    std::uint32_t codec;
    bool exact_length;  // the container carries the encoder delay and padding
};

// Lossy output is not compared sample by sample. The test checks the frame count, which shows
// whether the trims were applied, and then the overall level.
TEST(FfmpegEntries, LossyFilesHaveTheReferenceLengthAfterTrims) {
    const LossyCase cases[] = {
        {"lame.mp3", "mp3", codec::kMp3, true},      {"layer2.mp2", "mp2", codec::kMp2, false},
        {"lc.aac", "aac", codec::kAac, false},       {"lc.m4a", "isomp4", codec::kAac, true},
        {"first.ogg", "ogg", codec::kVorbis, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto reader = open_file(fixture(c.file));
        ASSERT_TRUE(reader) << reader.error().display();
        EXPECT_EQ((*reader)->format_info().short_name, c.format);
        EXPECT_EQ((*reader)->default_track(CodecKind::Audio)->params.codec, c.codec);
        auto decoded = decode_all(**reader);
        EXPECT_FALSE(decoded.end_error) << decoded.end_error->display();
        EXPECT_EQ(decoded.decode_errors, 0);
        EXPECT_EQ(decoded.channels, 2u);
        auto reference = reference_samples(fixture(c.file));
        // Where the container declares the delay and padding the length is the
        // original one (FFmpeg's own tool keeps the MP4 padding); else the tool's.
        EXPECT_EQ(decoded.frames, c.exact_length ? 88200u : reference.size() / 2);
        // The level may differ by 2 percent of the reference: at 0.100 anything from 0.098 to
        // 0.102 passes. The floor of 0.05 is needed because two silent outputs would agree with
        // each other.
        double ours = rms(decoded.samples), theirs = rms(reference);
        EXPECT_GT(ours, 0.05);
        EXPECT_NEAR(ours, theirs, theirs * 0.02);
    }
}

// The title must be in revision 0 before any packet is read. The full 88200 frames afterwards show
// that reading the tags left the reader at the start of the audio.
TEST(FfmpegEntries, TagsBeforeTheStreamAreReadAndSkipped) {
    struct Case {
        const char* file;
        const char* format;
        const char* title;
    } const cases[] = {{"tagged.flac", "flac", "Tagged Flac"}, {"lame.mp3", "mp3", "Mp3Title"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto reader = open_file(fixture(c.file));
        ASSERT_TRUE(reader) << reader.error().display();
        EXPECT_EQ((*reader)->format_info().short_name, c.format);
        const Tag* title = find_title((*reader)->metadata(), 0);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->value, c.title);
        auto decoded = decode_all(**reader);
        EXPECT_FALSE(decoded.end_error);
        EXPECT_EQ(decoded.frames, 88200u);
    }
}

TEST(FfmpegEntries, AiffCheckNeedsTwelveBytes) {
    // strlen stops at the first zero byte, so the size fields below use \1\2\3\4. These are octal
    // escapes, which end before the A of AIFF; a hex escape would take the A as another digit.
    auto bytes = [](const char* s) { return std::span(reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)); };
    // Four bytes of FORM, four of size and three of type make 11, one too few to tell AIFF from
    // AIFC, so the answer is an error and not "no match". With all twelve bytes, a foreign type
    // such as WAVE gives an empty value without an error.
    auto short_one = aiff_check(bytes("FORM\1\2\3\4AIF"));
    ASSERT_FALSE(short_one);
    EXPECT_TRUE(short_one.error().is_unexpected_eof());
    EXPECT_EQ(short_one.error().display(), "out of bounds");
    EXPECT_EQ(aiff_check(bytes("FORM\1\2\3\4AIFC")).value(), std::optional<std::uint8_t>(255));
    EXPECT_EQ(aiff_check(bytes("FORM\1\2\3\4AIFF")).value(), std::optional<std::uint8_t>(255));
    EXPECT_EQ(aiff_check(bytes("FORM\1\2\3\4WAVE")).value(), std::nullopt);
}

// Zeros after a WAVE header read to the demuxer as empty chunks, eight bytes and
// a look at the file's size each: 16 MiB of them took a scan 4 s. A header whose
// first chunk has no printable id is not claimed; the usual first chunks are.
TEST(FfmpegEntries, WaveCheckWantsAPrintableFirstChunkId) {
    // The explicit length 12 keeps the zero bytes of the size field; without it the string would
    // end after \x24. A four-byte id and 16 zeros follow, so the check sees 32 bytes.
    const auto wave_with = [](std::string first_chunk) {
        std::string bytes = std::string("RIFF\x24\0\0\0WAVE", 12) + first_chunk + std::string(16, '\0');
        return wave_check(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).value();
    };
    EXPECT_EQ(wave_with(std::string(4, '\0')), std::nullopt);
    // Only the last of these bytes, 0x64, is printable ASCII, and one is not enough. The ids below
    // show that digits and the space in "fmt " do count.
    EXPECT_EQ(wave_with("\xff\xfb\x90\x64"), std::nullopt);
    for (const char* id : {"fmt ", "JUNK", "ds64", "bext", "LIST"})
        EXPECT_EQ(wave_with(id), std::optional<std::uint8_t>(255)) << id;
}

// The vectors are compared whole, so adding, removing or moving a reader in the standard tier
// fails here. Decoders are only looked up by id, so their order is not checked.
TEST(FfmpegEntries, RegistrationOrderAndIds) {
    const auto& standard = framework().probe.tier(ProbeTier::Standard);
    std::vector<std::uint32_t> ids;
    for (const auto& e : standard) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x107, 0x109, 0x10B, 0x104, 0x105, 0x106, 0x101, 0x100, 0x108, 0x300, 0x301,
                                               0x200, 0x201}));
    for (std::uint32_t id : {0x1007u, 0x2003u, 0x2000u, 0x1006u, 0x1004u, 0x1005u, 0x100u, 0x125u, 0x1000u})
        EXPECT_NE(framework().registry.find(id), nullptr) << id;
    const CodecEntry* aac = framework().registry.find(codec::kAac);
    ASSERT_EQ(aac->info.profiles.size(), 1u);
    EXPECT_EQ(aac->info.profiles[0].short_name, "aac-lc");
    EXPECT_EQ(aac->info.profiles[0].long_name, "Low Complexity");
}

// Each file and mode gets a new reader, so no position carries over from an earlier seek.
TEST(FfmpegEntries, SeekLandsWithinOnePacketOfTheTarget) {
    for (const char* file : {"s16.flac", "lame.mp3", "lc.m4a", "first.ogg", "s24.wav"}) {
        for (SeekMode mode : {SeekMode::Accurate, SeekMode::Coarse}) {
            SCOPED_TRACE(std::string(file) + (mode == SeekMode::Coarse ? " coarse" : " accurate"));
            auto reader = open_file(fixture(file));
            ASSERT_TRUE(reader);
            const Track* track = (*reader)->default_track(CodecKind::Audio);
            auto seeked = (*reader)->seek(mode, SeekTo{Time{1, 0}, track->id});
            ASSERT_TRUE(seeked) << seeked.error().display();
            // The target of 1 s is expressed in the track's own ticks: 1 x 44100.
            EXPECT_EQ(seeked->required_ts, 44100u);
            auto packet = (*reader)->next_packet();
            ASSERT_TRUE(packet && *packet);
            // actual_ts must name the packet that really comes next. It is unsigned, so a packet
            // starting before zero is counted as starting at 0.
            EXPECT_EQ(static_cast<std::uint64_t>(std::max<std::int64_t>((*packet)->pts, 0)), seeked->actual_ts);
            // The allowance is one packet, but at least 4608 ticks. An MP3 packet of 1152 ticks
            // with pts 40000 lies 4100 from the target and passes; one at 39000 lies 5100 away and
            // fails.
            std::int64_t slack = static_cast<std::int64_t>(std::max<std::uint64_t>((*packet)->dur, 4608));
            EXPECT_LE(std::llabs((*packet)->pts - 44100), slack) << (*packet)->pts;
            if (mode == SeekMode::Accurate) {
                EXPECT_GT((*packet)->pts + static_cast<std::int64_t>((*packet)->dur), 44100 - slack);
            }
        }
    }
}

TEST(FfmpegEntries, ChainedOggAsksForOneResetAndLogsTheNewTags) {
    auto reader = open_file(fixture("chained.ogg"));
    ASSERT_TRUE(reader) << reader.error().display();
    const Tag* first = find_title((*reader)->metadata(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, "First");
    auto decoded = decode_all(**reader);
    EXPECT_FALSE(decoded.end_error) << decoded.end_error->display();
    // Two streams meet at one join, so decoding the whole file asks for exactly one reset, and the
    // second stream's title sits in a revision of its own behind the first.
    EXPECT_EQ(decoded.resets, 1);
    ASSERT_EQ((*reader)->metadata().revisions.size(), 2u);
    const Tag* second = find_title((*reader)->metadata(), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, "Second");
    // Each stream's reference is made from its own file, so the sum shows that no frame is lost or
    // repeated at the join. Halving turns stereo samples into frames.
    auto expected = reference_samples(fixture("first.ogg")).size() / 2 + reference_samples(fixture("second.ogg")).size() / 2;
    EXPECT_EQ(decoded.frames, expected);
}

TEST(FfmpegEntries, OpusInOggCarriesItsHeaderAndTrims) {
    auto reader = open_file(fixture("opus.ogg"));
    ASSERT_TRUE(reader) << reader.error().display();
    const Track* track = (*reader)->default_track(CodecKind::Audio);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->params.codec, codec::kOpus);
    ASSERT_GE(track->params.extra_data.size(), 19u);
    EXPECT_EQ(std::string(track->params.extra_data.begin(), track->params.extra_data.begin() + 8), "OpusHead");
    // The pre-skip is a 16-bit little-endian number at bytes 10 and 11, within the 19 bytes
    // asserted above: 0x38 0x01 gives 0x138, or 312.
    std::uint32_t pre_skip = track->params.extra_data[10] | (track->params.extra_data[11] << 8);
    std::uint64_t total = 0, trimmed = 0;  // every packet of this file holds 20 ms
    std::optional<Packet> first;
    for (;;) {
        // A failed read and the end of the stream are different answers: an empty outer result is
        // an error, an empty inner one the end.
        auto p = (*reader)->next_packet();
        ASSERT_TRUE(p);
        if (!*p) break;
        if (!first) first = **p;
        // 20 ms at 48 kHz is 960 frames. Nothing is decoded here; the length follows from packets
        // and trims. For instance, 101 packets hold 96960 frames, and trims of 312 at the start
        // and 648 at the end leave 96000.
        total += 960;
        trimmed += (*p)->trim_start + (*p)->trim_end;
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(first->trim_start, pre_skip);
    EXPECT_EQ(total - trimmed, 96000u);  // 2 s at 48 kHz
}

TEST(FfmpegEntries, TruncatedFlacEndsCleanlyOrWithUnexpectedEnd) {
    auto reader = open_file(fixture("truncated.flac"));
    ASSERT_TRUE(reader);
    auto decoded = decode_all(**reader);
    // Where the cut falls decides whether the reader sees a plain end or an unexpected one, so
    // both are accepted, but no other error.
    if (decoded.end_error) {
        EXPECT_TRUE(decoded.end_error->is_unexpected_eof()) << decoded.end_error->display();
    }
    // The lower bound is 35280 frames: the audio before the cut must still come out. The upper
    // bound shows that the missing part is not made up.
    EXPECT_GT(decoded.frames, 88200u * 4 / 10);
    EXPECT_LT(decoded.frames, 88200u);
}

TEST(FfmpegEntries, CorruptMp3PacketIsADecodeErrorAndTheNextPacketDecodes) {
    auto reader = open_file(fixture("lame.mp3"));
    ASSERT_TRUE(reader);
    const Track* track = (*reader)->default_track(CodecKind::Audio);
    auto decoder = framework().registry.make(track->params, DecoderOptions{.trim = true});
    ASSERT_TRUE(decoder);
    int index = 0;
    bool failed = false, recovered = false;
    for (;;) {
        auto p = (*reader)->next_packet();
        ASSERT_TRUE(p);
        if (!*p) break;
        Packet packet = **p;
        // By the twentieth packet the decoder has taken nineteen good ones, so the damage hits it
        // in the middle of a stream.
        if (++index == 20) {
            // The min keeps the write inside a packet shorter than 8 bytes.
            std::memset(packet.data.data(), 0, std::min<std::size_t>(packet.data.size(), 8));  // no frame header
            auto bad = (*decoder)->decode(packet);
            ASSERT_FALSE(bad);
            EXPECT_EQ(bad.error().kind, Error::Kind::Decode);
            // rfind with position 0 can match only at the start, which makes this a prefix test;
            // the text after the prefix is left open.
            EXPECT_EQ(bad.error().display().rfind("malformed stream: ", 0), 0u);
            failed = true;
            continue;
        }
        auto good = (*decoder)->decode(packet);
        ASSERT_TRUE(good) << good.error().display();
        // The same decoder goes on without a reset. Each later packet must decode without an
        // error, but may yield no frames, so recovery counts only once frames come out.
        if (failed && (*good)->frames() > 0) recovered = true;
    }
    // Without this check a file of fewer than 20 packets would pass without ever meeting the
    // damaged one.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(recovered);
}

}  // namespace
}  // namespace larkspin::media::ffmpeg::test
