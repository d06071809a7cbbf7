// The Opus decoder against packets made by libopus's own encoder in the test.
#include "core/audio_format/opus/opus_track_decoder.hpp"

#include <gtest/gtest.h>
#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/audio_format/opus/error_text.hpp"

namespace larkspin::audio_format::opus {
namespace {

using media::Error;

// The defaults describe a valid stereo header of mapping family 0, so a test names only the fields
// it changes. Designated initialisers must follow the order of declaration, so moving a field here
// breaks the callers.
struct HeadSpec {
    std::uint8_t version = 1;
    std::uint8_t channels = 2;
    std::uint16_t pre_skip = 312;
    // Gain in steps of 1/256 dB, so -256 means one decibel quieter.
    std::int16_t gain = 0;
    std::uint8_t family = 0;
    std::uint8_t streams = 1;
    // How many of the streams carry two channels. Streams plus coupled streams is the number of
    // decoded channels that mapping entries can name.
    std::uint8_t coupled = 1;
    std::vector<std::uint8_t> mapping{};
};

// Writes the header byte by byte. Family 0 ends after 19 bytes; other families add the two stream
// counts and the mapping, so three channels make 24. Nothing is validated, which lets the refusal
// test build impossible headers.
std::vector<std::uint8_t> opus_head(const HeadSpec& h) {
    std::vector<std::uint8_t> b{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
    b.push_back(h.version);
    b.push_back(h.channels);
    // Low byte first: the default pre-skip of 312 is 0x0138 and becomes 0x38, 0x01.
    b.push_back(static_cast<std::uint8_t>(h.pre_skip & 0xFF));
    b.push_back(static_cast<std::uint8_t>(h.pre_skip >> 8));
    // The rate of the original input, which is only informative in Opus. The decoder is still
    // expected to deliver 48000 Hz.
    for (std::uint32_t rate = 44100, i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(rate >> (8 * i)));
    // Made unsigned before the shift, so a negative gain keeps its two's complement bytes: -256
    // becomes 0xFF00 and is written as 0x00, 0xFF.
    auto gain = static_cast<std::uint16_t>(h.gain);
    b.push_back(static_cast<std::uint8_t>(gain & 0xFF));
    b.push_back(static_cast<std::uint8_t>(gain >> 8));
    b.push_back(h.family);
    if (h.family != 0) {
        b.push_back(h.streams);
        b.push_back(h.coupled);
        b.insert(b.end(), h.mapping.begin(), h.mapping.end());
    }
    return b;
}

media::CodecParams params_with(std::vector<std::uint8_t> extra) {
    media::CodecParams p;
    p.codec = media::codec::kOpus;
    p.sample_rate = 48000;
    p.extra_data = std::move(extra);
    return p;
}

// Only the first option, the trimming of pre-skip and packet edges, varies in these tests. The
// second stays off.
media::DecoderOptions trimming(bool on) { return media::DecoderOptions{on, false}; }

// Interleaved sines, one frequency per channel, 20 ms frames.
std::vector<float> sines(const std::vector<double>& freqs, std::size_t frames) {
    std::vector<float> pcm(freqs.size() * frames);
    for (std::size_t k = 0; k < frames; ++k) {
        for (std::size_t c = 0; c < freqs.size(); ++c) {
            // Frame k of channel c lies at k * channels + c, so in stereo the right sample of
            // frame 3 is at index 7. The peak of 0.3 stays well below full scale.
            pcm[k * freqs.size() + c] =
                static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * freqs[c] * static_cast<double>(k) / 48000.0));
        }
    }
    return pcm;
}

// Frames per packet and channel: 20 ms at 48000 Hz.
constexpr int kFrame = 960;

// Header and packets are kept apart, so a test can pair the same packets with another header, as
// the gain test does.
struct Encoded {
    std::vector<std::uint8_t> head;
    std::vector<std::vector<std::uint8_t>> packets;
};

// Encodes whole 20 ms frames and ignores a shorter rest at the end. The encoder still belongs to
// the caller, who has to destroy it, while the header is just passed through into the result.
Encoded encode_multistream(OpusMSEncoder* enc, std::size_t channels, const std::vector<float>& pcm,
                           std::vector<std::uint8_t> head) {
    Encoded out{std::move(head), {}};
    std::size_t frames = pcm.size() / channels;
    for (std::size_t at = 0; at + kFrame <= frames; at += kFrame) {
        // Room for the worst case here: a 20 ms packet takes about 320 bytes at 128 kbit/s and
        // about 960 at 384 kbit/s. The vector is then cut to the length the encoder returned.
        std::vector<std::uint8_t> packet(4000);
        int n = opus_multistream_encode_float(enc, pcm.data() + at * channels, kFrame, packet.data(),
                                              static_cast<opus_int32>(packet.size()));
        EXPECT_GT(n, 0);
        packet.resize(static_cast<std::size_t>(n));
        out.packets.push_back(std::move(packet));
    }
    return out;
}

// Pre-skip and gain go only into the header and never reach the encoder, so streams made with
// different values differ in how they are to be played, not in their audio.
Encoded encode_stereo(std::uint16_t pre_skip, std::int16_t gain = 0, std::size_t packets = 6) {
    int err = 0;
    // One coupled stream carries both channels, and the mapping sends the left to its first and
    // the right to its second.
    const unsigned char mapping[2] = {0, 1};
    OpusMSEncoder* enc = opus_multistream_encoder_create(48000, 2, 1, 1, mapping, OPUS_APPLICATION_AUDIO, &err);
    EXPECT_EQ(err, OPUS_OK);
    opus_multistream_encoder_ctl(enc, OPUS_SET_BITRATE(128000));
    auto head = opus_head({.channels = 2, .pre_skip = pre_skip, .gain = gain});
    auto out = encode_multistream(enc, 2, sines({440.0, 660.0}, kFrame * packets), std::move(head));
    opus_multistream_encoder_destroy(enc);
    return out;
}

// Trims count frames to drop at the start and end of the decoded packet, not bytes or interleaved
// samples.
media::Packet packet_of(const std::vector<std::uint8_t>& data, std::uint32_t trim_start = 0,
                        std::uint32_t trim_end = 0) {
    media::Packet p;
    p.data = data;
    p.trim_start = trim_start;
    p.trim_end = trim_end;
    return p;
}

// Copies only the valid frames, since the buffer has room for far more than a 20 ms packet. The
// copy is also needed because the decoder returns a reference to a buffer of its own, which the
// next decode fills again.
std::vector<float> plane_copy(const media::AudioBuffer& buf, std::size_t c) {
    auto plane = buf.plane<float>(c);
    return {plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(buf.frames())};
}

// Power of one frequency in a plane (Goertzel).
double power_at(const std::vector<float>& x, double freq) {
    // The result is not divided by the length, so it is only good for comparing frequencies within
    // the same plane.
    double w = 2.0 * std::numbers::pi * freq / 48000.0, coeff = 2.0 * std::cos(w), s1 = 0, s2 = 0;
    for (float v : x) {
        double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The plane must not be empty, because the sum is divided by its length.
double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Decode errors stand for headers that are broken, Unsupported for those that are well formed but
// use a version or mapping family the decoder does not handle. Both the kind and the exact text
// are checked.
TEST(OpusTrackDecoder, RefusesBrokenOrUnsupportedHeaders) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> extra;
        Error::Kind kind;
        const char* text;
    };
    auto head = [](HeadSpec h) { return opus_head(h); };
    auto wrong_magic = head({});
    wrong_magic[0] = 'o';
    auto short_head = head({});
    // One byte less than the 19 bytes of the smallest header.
    short_head.resize(18);
    // Three channels need three mapping entries. Dropping the last byte leaves two, with
    // everything else still valid.
    auto truncated = head({.channels = 3, .family = 1, .streams = 2, .coupled = 1, .mapping = {0, 2, 1}});
    truncated.pop_back();
    // Version 16 is the first value that sets a bit in the upper four bits, which mark an
    // incompatible layout. In the coupled row two coupled streams cannot exist among one stream.
    // In the last row a single uncoupled stream offers only channel 0, so entry 5 points at
    // nothing.
    const std::vector<Case> cases{
        {"no extra data", {}, Error::Kind::Decode, "opus: missing OpusHead"},
        {"18 bytes", short_head, Error::Kind::Decode, "opus: extra data is not an OpusHead"},
        {"wrong magic", wrong_magic, Error::Kind::Decode, "opus: extra data is not an OpusHead"},
        {"version 16", head({.version = 16}), Error::Kind::Unsupported, "opus: unsupported OpusHead version"},
        {"no channels", head({.channels = 0}), Error::Kind::Decode, "opus: OpusHead declares no channels"},
        {"family 0, 3 channels", head({.channels = 3}), Error::Kind::Decode,
         "opus: mapping family 0 allows at most two channels"},
        {"mapping truncated", truncated, Error::Kind::Decode, "opus: OpusHead channel mapping table is truncated"},
        {"no streams", head({.channels = 2, .family = 1, .streams = 0, .coupled = 0, .mapping = {0, 1}}),
         Error::Kind::Decode, "opus: OpusHead declares an impossible stream layout"},
        {"coupled above streams", head({.channels = 2, .family = 255, .streams = 1, .coupled = 2, .mapping = {0, 1}}),
         Error::Kind::Decode, "opus: OpusHead declares an impossible stream layout"},
        {"family 2", head({.channels = 4, .family = 2, .streams = 4, .coupled = 0, .mapping = {0, 1, 2, 3}}),
         Error::Kind::Unsupported, "opus: ambisonic channel mapping is not supported"},
        {"family 3", head({.channels = 4, .family = 3, .streams = 4, .coupled = 0, .mapping = {0, 1, 2, 3}}),
         Error::Kind::Unsupported, "opus: ambisonic channel mapping is not supported"},
        {"family 7", head({.channels = 2, .family = 7, .streams = 1, .coupled = 1, .mapping = {0, 1}}),
         Error::Kind::Unsupported, "opus: unknown channel mapping family"},
        // A mapping entry naming a channel no stream has is libopus's to refuse.
        {"mapping out of range", head({.channels = 2, .family = 1, .streams = 1, .coupled = 0, .mapping = {0, 5}}),
         Error::Kind::Decode, "invalid argument"},
    };
    for (const auto& c : cases) {
        auto made = OpusTrackDecoder::create(params_with(c.extra), trimming(true));
        ASSERT_FALSE(made.has_value()) << c.name;
        EXPECT_EQ(made.error().kind, c.kind) << c.name;
        EXPECT_EQ(made.error().text, c.text) << c.name;
    }
}

TEST(OpusTrackDecoder, StereoOutputAndCodecInfo) {
    auto enc = encode_stereo(312);
    // Trimming is off, so the first packet comes out at its full 960 frames in spite of the
    // header's pre-skip of 312.
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(false));
    ASSERT_TRUE(dec.has_value()) << dec.error().display();
    EXPECT_EQ((*dec)->codec_info().id, 0x1001u);
    EXPECT_EQ((*dec)->codec_info().short_name, "opus");
    EXPECT_EQ((*dec)->codec_info().long_name, "Opus");
    EXPECT_EQ((*dec)->codec_params().extra_data, enc.head);
    auto out = (*dec)->decode(packet_of(enc.packets[0]));
    ASSERT_TRUE(out.has_value());
    const media::AudioBuffer& buf = **out;
    EXPECT_EQ(buf.format(), media::SampleFormat::F32);
    EXPECT_EQ(buf.rate(), 48000u);
    // 120 ms at 48000 Hz, the longest duration an Opus packet can have, so any valid packet fits
    // without growing the buffer.
    EXPECT_EQ(buf.capacity(), 5760u);
    EXPECT_EQ(buf.channels(), media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight));
    EXPECT_EQ(buf.frames(), 960u);
    // Compares addresses: decode returns the very buffer that last_decoded gives, not a copy.
    EXPECT_EQ(&(*dec)->last_decoded(), &buf);
}

// Decodes every packet with trimming off: the reference the trimmed output is cut from.
std::vector<std::vector<float>> untrimmed_left(const Encoded& enc) {
    // One decoder handles all packets in order, because the output of an Opus packet depends on
    // those before it. A trimmed run matches this reference only if it has decoded the same
    // packets up to that point.
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(false));
    std::vector<std::vector<float>> out;
    for (const auto& p : enc.packets) out.push_back(plane_copy(**(*dec)->decode(packet_of(p)), 0));
    return out;
}

// Takes the frames from the first index up to but not including the second.
std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t to) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The first packet loses the larger of its own start trim and the pre-skip, not their sum: with
// both at 312 the output starts at frame 312, not 624, and a trim of 100 still gives 312.
TEST(OpusTrackDecoder, PreSkipAndPacketTrims) {
    auto enc = encode_stereo(312);
    auto ref = untrimmed_left(enc);
    struct Case {
        const char* name;
        std::uint32_t first_start_trim;
        std::size_t first_kept_from;
        std::size_t second_kept_from;  // what pre-skip is left for the next packet
    };
    const std::vector<Case> cases{
        {"pre-skip alone", 0, 312, 0},
        {"start trim equal to the pre-skip is not added", 312, 312, 0},
        {"larger start trim covers the pre-skip", 400, 400, 0},
        {"smaller start trim leaves the pre-skip in charge", 100, 312, 0},
    };
    for (const auto& c : cases) {
        // A new decoder for each case, since the first packet uses up the pre-skip.
        auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
        ASSERT_TRUE(dec.has_value());
        auto first = (*dec)->decode(packet_of(enc.packets[0], c.first_start_trim));
        ASSERT_TRUE(first.has_value()) << c.name;
        // Exact float equality is right here: both decoders see the same packets, and trimming
        // only selects frames from the same output.
        EXPECT_EQ(plane_copy(**first, 0), slice(ref[0], c.first_kept_from, 960)) << c.name;
        auto second = (*dec)->decode(packet_of(enc.packets[1]));
        EXPECT_EQ(plane_copy(**second, 0), slice(ref[1], c.second_kept_from, 960)) << c.name;
    }
}

TEST(OpusTrackDecoder, PreSkipLongerThanAPacketRunsIntoTheNext) {
    auto enc = encode_stereo(1500);
    auto ref = untrimmed_left(enc);
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    // 1500 frames of pre-skip swallow this whole packet, which still counts as a success with zero
    // frames. The remaining 1500 - 960 = 540 come off the second packet, and the third is whole.
    EXPECT_EQ((**(*dec)->decode(packet_of(enc.packets[0]))).frames(), 0u);
    EXPECT_EQ(plane_copy(**(*dec)->decode(packet_of(enc.packets[1])), 0), slice(ref[1], 540, 960));
    EXPECT_EQ((**(*dec)->decode(packet_of(enc.packets[2]))).frames(), 960u);
}

TEST(OpusTrackDecoder, EndTrimKeepsOnlyTheFramesBeforeIt) {
    auto enc = encode_stereo(0);
    auto ref = untrimmed_left(enc);
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    // The earlier packets are decoded only to bring the decoder into the state the reference had
    // before its last packet.
    for (std::size_t i = 0; i + 1 < enc.packets.size(); ++i) ASSERT_TRUE((*dec)->decode(packet_of(enc.packets[i])));
    auto last = (*dec)->decode(packet_of(enc.packets.back(), 0, 500));
    // 960 - 500 leaves the first 460 frames.
    EXPECT_EQ(plane_copy(**last, 0), slice(ref.back(), 0, 460));
    // Trims larger than the packet leave nothing rather than wrapping.
    auto dec2 = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    // The two trims add up to 1200, more than the 960 frames decoded.
    EXPECT_EQ((**(*dec2)->decode(packet_of(enc.packets[0], 600, 600))).frames(), 0u);
}

TEST(OpusTrackDecoder, TrimmingOffKeepsEverything) {
    auto enc = encode_stereo(312);
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(false));
    // Neither the header's 312 frames nor the packet's own trims of 100 at each end are applied.
    EXPECT_EQ((**(*dec)->decode(packet_of(enc.packets[0], 100, 100))).frames(), 960u);
}

TEST(OpusTrackDecoder, ResetDropsThePreSkipOnlyOnce) {
    auto enc = encode_stereo(312);
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    // 960 - 312. This decode uses up the pre-skip, so after the reset it must not be taken off
    // again.
    EXPECT_EQ((**(*dec)->decode(packet_of(enc.packets[0]))).frames(), 648u);
    (*dec)->reset();
    // The reference comes from a new decoder, so matching its first packet shows that the reset
    // cleared all the history left by the decode above.
    auto ref = untrimmed_left(enc);
    // A fresh state after the seek: packet 0 decodes exactly as from the start, untrimmed.
    EXPECT_EQ(plane_copy(**(*dec)->decode(packet_of(enc.packets[0])), 0), ref[0]);
    // A reset before any decode also forgets the pre-skip.
    auto fresh = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    (*fresh)->reset();
    EXPECT_EQ((**(*fresh)->decode(packet_of(enc.packets[0]))).frames(), 960u);
}

TEST(OpusTrackDecoder, BadPacketsLeaveAnEmptyBuffer) {
    auto enc = encode_stereo(0);
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    // A good packet first, so the buffer holds 960 frames and the failure below has something to
    // clear.
    ASSERT_EQ((**(*dec)->decode(packet_of(enc.packets[0]))).frames(), 960u);

    // libopus takes a zero length as a lost packet and fills the gap with made-up audio, so this
    // error has to come from the decoder's own check.
    auto empty = (*dec)->decode(packet_of({}));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind, Error::Kind::Decode);
    EXPECT_EQ(empty.error().display(), "malformed stream: opus: empty packet");
    EXPECT_EQ((*dec)->last_decoded().frames(), 0u);

    // Decoding goes on after an error without a reset, and it refills the buffer so that the next
    // failure can be seen to clear it too.
    ASSERT_EQ((**(*dec)->decode(packet_of(enc.packets[1]))).frames(), 960u);
    // A code-3 packet that declares no frames.
    auto corrupt = (*dec)->decode(packet_of({0x03, 0x00}));
    // The low two bits of 0x03 select code 3, and the low six bits of the second byte hold the
    // frame count, here 0.
    ASSERT_FALSE(corrupt.has_value());
    EXPECT_EQ(corrupt.error().text, error_text(OPUS_INVALID_PACKET));
    EXPECT_EQ(corrupt.error().text, "corrupted stream");
    EXPECT_EQ((*dec)->last_decoded().frames(), 0u);
}

TEST(OpusTrackDecoder, HeaderGainReachesLibopus) {
    auto plain = encode_stereo(0, 0);
    auto quieter = plain;
    // Only the header changes. Both decoders get the same packets, so a difference in level can
    // only come from the gain field.
    quieter.head = opus_head({.channels = 2, .pre_skip = 0, .gain = -256});
    auto a = OpusTrackDecoder::create(params_with(plain.head), trimming(true));
    auto b = OpusTrackDecoder::create(params_with(quieter.head), trimming(true));
    for (std::size_t i = 0; i + 1 < plain.packets.size(); ++i) {
        (*a)->decode(packet_of(plain.packets[i]));
        (*b)->decode(packet_of(plain.packets[i]));
    }
    // Measured on the last packet, after both decoders have run through the same earlier ones and
    // the sound has settled.
    double ra = rms(plane_copy(**(*a)->decode(packet_of(plain.packets.back())), 0));
    double rb = rms(plane_copy(**(*b)->decode(packet_of(plain.packets.back())), 0));
    // A gain of -256 is -1 dB, an amplitude ratio of about 0.891.
    EXPECT_NEAR(rb / ra, std::pow(10.0, -1.0 / 20.0), 0.002);
}

// Six channels, each a sine of its own frequency: which plane carries which input
// shows the channel order. Input order is the header's Vorbis order: front left,
// centre, front right, rear left, rear right, LFE.
const std::vector<double> kSixFreqs{300.0, 500.0, 700.0, 900.0, 1100.0, 60.0};

// Each plane must hold more than 20 times as much power at its expected frequency as at any of the
// other five. The margin allows for coding loss and leakage. The wanted list needs one entry per
// plane, with values taken from the six input frequencies.
void expect_plane_frequencies(const std::vector<std::vector<float>>& planes, const std::vector<double>& want) {
    for (std::size_t c = 0; c < planes.size(); ++c) {
        double own = power_at(planes[c], want[c]);
        for (double f : kSixFreqs) {
            if (f != want[c]) { EXPECT_GT(own, 20.0 * power_at(planes[c], f)) << "plane " << c << " vs " << f << " Hz"; }
        }
    }
}

// Joins the packets of each plane into one long signal. The layout is handed back through the
// reference and comes from the last buffer decoded, so without packets it is left unchanged.
std::vector<std::vector<float>> decode_all(const Encoded& enc, media::ChannelsDesc& layout) {
    auto dec = OpusTrackDecoder::create(params_with(enc.head), trimming(true));
    EXPECT_TRUE(dec.has_value()) << dec.error().display();
    std::vector<std::vector<float>> planes;
    for (const auto& p : enc.packets) {
        const auto& buf = **(*dec)->decode(packet_of(p));
        layout = buf.channels();
        // Sets the plane count at the first packet. Later calls with the same count change
        // nothing, so the samples collected so far are kept.
        planes.resize(buf.channel_count());
        for (std::size_t c = 0; c < buf.channel_count(); ++c) {
            auto part = plane_copy(buf, c);
            planes[c].insert(planes[c].end(), part.begin(), part.end());
        }
    }
    return planes;
}

TEST(OpusTrackDecoder, SixChannelSurroundComesOutInWaveOrder) {
    int err = 0, streams = 0, coupled = 0;
    // The encoder chooses the stream counts and the mapping and fills them in here. The header has
    // to repeat exactly these values, or the decoder would split the packets differently.
    unsigned char mapping[6];
    OpusMSEncoder* enc = opus_multistream_surround_encoder_create(48000, 6, 1, &streams, &coupled, mapping,
                                                                 OPUS_APPLICATION_AUDIO, &err);
    ASSERT_EQ(err, OPUS_OK);
    opus_multistream_encoder_ctl(enc, OPUS_SET_BITRATE(384000));
    auto head = opus_head({.channels = 6, .pre_skip = 0, .family = 1, .streams = static_cast<std::uint8_t>(streams),
                           .coupled = static_cast<std::uint8_t>(coupled), .mapping = {mapping, mapping + 6}});
    // Ten packets give 200 ms, enough to tell the frequencies apart, even the 60 Hz tone from its
    // nearest neighbour at 300 Hz.
    auto encoded = encode_multistream(enc, 6, sines(kSixFreqs, kFrame * 10), head);
    opus_multistream_encoder_destroy(enc);

    media::ChannelsDesc layout;
    auto planes = decode_all(encoded, layout);
    // The lowest six speaker bits: front left, front right, centre, LFE, back left and back right.
    EXPECT_EQ(layout, media::ChannelsDesc::positioned(0x3F));
    // From input to output, centre (500) and front right (700) change places, and the LFE (60)
    // moves from last to fourth.
    ASSERT_EQ(planes.size(), 6u);
    // front left, front right, front centre, LFE, back left, back right
    expect_plane_frequencies(planes, {300.0, 700.0, 500.0, 60.0, 900.0, 1100.0});
}

TEST(OpusTrackDecoder, DiscreteChannelsStayInMappingOrder) {
    int err = 0;
    // Four streams with two coupled give decoded channels 0 to 3 from the pairs and 4 and 5 from
    // the single streams. Input 0 travels as decoded channel 4, so a decoder that ignored the
    // mapping would put 700 Hz first instead of 300.
    const unsigned char mapping[6] = {4, 5, 0, 1, 2, 3};
    OpusMSEncoder* enc = opus_multistream_encoder_create(48000, 6, 4, 2, mapping, OPUS_APPLICATION_AUDIO, &err);
    ASSERT_EQ(err, OPUS_OK);
    opus_multistream_encoder_ctl(enc, OPUS_SET_BITRATE(384000));
    auto head = opus_head({.channels = 6, .pre_skip = 0, .family = 255, .streams = 4, .coupled = 2,
                           .mapping = {mapping, mapping + 6}});
    auto encoded = encode_multistream(enc, 6, sines(kSixFreqs, kFrame * 10), head);
    opus_multistream_encoder_destroy(enc);

    media::ChannelsDesc layout;
    auto planes = decode_all(encoded, layout);
    // Family 255 gives the channels no speaker positions, so nothing is reordered and the planes
    // keep the input order.
    EXPECT_EQ(layout, media::ChannelsDesc::discrete_count(6));
    ASSERT_EQ(planes.size(), 6u);
    expect_plane_frequencies(planes, kSixFreqs);
}

TEST(OpusTrackDecoder, LayoutsByChannelCountAndFamily) {
    struct Case {
        std::uint8_t channels;
        std::uint8_t family;
        media::ChannelsDesc want;
    };
    // The masks combine speaker bits: 0x33 is the front pair plus the back pair, 0x70F has the
    // four lowest bits plus back centre and both sides, and 0x63F is 5.1 plus both sides. Family 1
    // names speakers only up to eight channels, so nine fall back to a plain count, as family 255
    // does even for one or two.
    const std::vector<Case> cases{
        {1, 0, media::ChannelsDesc::positioned(media::kFrontCentre)},
        {1, 255, media::ChannelsDesc::discrete_count(1)},
        {2, 255, media::ChannelsDesc::discrete_count(2)},
        {3, 1, media::ChannelsDesc::positioned(0x7)},
        {4, 1, media::ChannelsDesc::positioned(0x33)},
        {5, 1, media::ChannelsDesc::positioned(0x37)},
        {7, 1, media::ChannelsDesc::positioned(0x70F)},
        {8, 1, media::ChannelsDesc::positioned(0x63F)},
        {9, 1, media::ChannelsDesc::discrete_count(9)},
    };
    for (const auto& c : cases) {
        HeadSpec h{.channels = c.channels, .pre_skip = 0, .family = c.family};
        if (c.family != 0) {
            // One uncoupled stream per channel with an identity mapping is a valid layout for any
            // channel count, so only the count and family decide the outcome.
            h.streams = c.channels;
            h.coupled = 0;
            for (std::uint8_t i = 0; i < c.channels; ++i) h.mapping.push_back(i);
        }
        auto dec = OpusTrackDecoder::create(params_with(opus_head(h)), trimming(true));
        ASSERT_TRUE(dec.has_value()) << int(c.channels) << " " << dec.error().display();
        // No packet has been decoded yet, so the layout must already be set when the decoder is
        // created.
        EXPECT_EQ((*dec)->last_decoded().channels(), c.want) << int(c.channels) << " channels, family " << int(c.family);
    }
}

TEST(OpusErrorText, GivesLibopusTexts) {
    EXPECT_EQ(error_text(OPUS_BAD_ARG), "invalid argument");
    EXPECT_EQ(error_text(OPUS_INVALID_PACKET), "corrupted stream");
    // A code libopus does not define must still get the library's own fallback text.
    EXPECT_EQ(error_text(-1234), opus_strerror(-1234));
}

}  // namespace
}  // namespace larkspin::audio_format::opus
