// The AAC decoders against ADTS streams made by ffmpeg's AAC-LC encoder, with
// configurations rewritten to signal SBR and PS, and hand-built ones.
#include "core/audio_format/aac/aac_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/audio_format/aac/audio_specific_config.hpp"
#include "core/audio_format/aac/he_aac_decoder.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::audio_format::aac {
namespace {

using media::Error;
using Bytes = std::vector<std::uint8_t>;

// frames and blocks run in parallel: the same index gives one packet with and without its ADTS
// header.
struct Adts {
    Bytes asc;                 // built from the first header
    std::vector<Bytes> frames;  // whole ADTS frames
    std::vector<Bytes> blocks;  // the raw data blocks inside them
};

// A file that cannot be opened gives an empty result, not an error.
Bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits an ADTS stream on the frame lengths in its headers.
Adts split_adts(const Bytes& data) {
    Adts out;
    std::size_t at = 0;
    // Seven bytes is the shortest ADTS header, so a shorter tail ends the loop.
    while (at + 7 <= data.size()) {
        const std::uint8_t* h = data.data() + at;
        EXPECT_EQ(h[0], 0xFF);
        // The frame length is a 13-bit field spread over three bytes and includes the header. With
        // the two low bits of h[3] at 0, h[4] = 0x2E and h[5] = 0x7F, it is 0 + 368 + 3 = 371
        // bytes.
        std::size_t len = (static_cast<std::size_t>(h[3] & 3) << 11) | (static_cast<std::size_t>(h[4]) << 3) | (h[5] >> 5);
        // The lowest bit of the second byte is set when there is no checksum. When it is clear,
        // two checksum bytes extend the header to nine.
        std::size_t header = (h[1] & 1) ? 7 : 9;
        if (out.asc.empty()) {
            // The header stores the object type minus one, and splits the channel configuration
            // between one bit of h[2] and two of h[3]. AAC-LC at 44100 Hz in stereo gives 2, 4 and
            // 2, which pack into the two bytes 0x12 0x10.
            unsigned aot = (h[2] >> 6) + 1, sfi = (h[2] >> 2) & 0xF, ch = ((h[2] & 1) << 2) | (h[3] >> 6);
            out.asc = {static_cast<std::uint8_t>((aot << 3) | (sfi >> 1)), static_cast<std::uint8_t>(((sfi & 1) << 7) | (ch << 3))};
        }
        out.frames.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + len));
        out.blocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at + header),
                                data.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
    }
    return out;
}

// An AAC-LC ADTS stream of a sine, made by ffmpeg.
Adts make_adts(const test::TempDir& dir, const std::string& name, int rate, int channels, double seconds) {
    // The encoded file stays in the directory under this name, because a later test has ffmpeg
    // decode it again.
    auto file = dir.path() / (name + ".aac");
    test::Launch launch;
    launch.argv = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
                   "-ac", std::to_string(channels), "-c:a", "aac", "-b:a", "96k", file.string()};
    launch.env = {std::string("PATH=") + std::getenv("PATH")};
    launch.out = dir.path() / (name + ".out");
    launch.err = dir.path() / (name + ".err");
    auto result = test::run(launch);
    // A fatal assertion cannot be used in a function that returns a value. If ffmpeg fails, its
    // error text is reported here and the code goes on with whatever the file holds.
    EXPECT_EQ(result.status, 0) << result.err;
    return split_adts(read_file(file));
}

// Bits written most significant first.
struct BitWriter {
    std::vector<bool> bits;
    // Writes the low n bits of v and drops any higher ones, so put(5, 4) appends 0101.
    void put(std::uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bits.push_back(((v >> i) & 1u) != 0);
    }
    // A last partial byte is filled with zero bits on the right.
    Bytes bytes() const {
        Bytes out((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) out[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        return out;
    }
};

// Explicit hierarchical signalling: `aot` (5 or 29), the extension rate index,
// then the core AAC-LC config.
Bytes explicit_extension_asc(unsigned aot, unsigned core_sfi, unsigned ext_sfi, unsigned channels) {
    // The fields take 25 bits, so the result is four bytes. For type 5, core index 7, extension
    // index 4 and one channel they are 0x2B 0x8A 0x08 0x00. The 2 near the end is the object type
    // of the AAC-LC core.
    BitWriter w;
    w.put(aot, 5);
    w.put(core_sfi, 4);
    w.put(channels, 4);
    w.put(ext_sfi, 4);
    w.put(2, 5);
    w.put(0, 3);
    return w.bytes();
}

// Rate and channels stay unset unless given, so a test can show that the decoder takes them from
// the extra data alone.
media::CodecParams params_with(Bytes extra, std::optional<std::uint32_t> rate = std::nullopt,
                               std::optional<media::ChannelsDesc> channels = std::nullopt) {
    media::CodecParams p;
    p.codec = media::codec::kAac;
    p.sample_rate = rate;
    p.channels = std::move(channels);
    p.extra_data = std::move(extra);
    return p;
}

// Both trims count frames of decoded output, and zero keeps everything.
media::Packet packet_of(const Bytes& data, std::uint32_t trim_start = 0, std::uint32_t trim_end = 0) {
    media::Packet p;
    p.data = data;
    p.trim_start = trim_start;
    p.trim_end = trim_end;
    return p;
}

// The first flag makes the decoder apply packet trims. The trim test compares it with a decoder
// that has the flag off.
constexpr media::DecoderOptions kTrim{true, false};
const media::ChannelsDesc kStereo = media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight);

// The streams are encoded once for the whole suite and shared by its tests, which must treat them
// as read-only.
class AacStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory comes first because both encodes write into it. It is deleted last, as one
        // test reads the stereo file back and puts its own output there.
        dir_ = new test::TempDir();
        stereo_ = new Adts(make_adts(*dir_, "stereo", 44100, 2, 0.5));
        mono_ = new Adts(make_adts(*dir_, "mono", 22050, 1, 0.5));
    }
    static void TearDownTestSuite() {
        delete stereo_;
        delete mono_;
        delete dir_;
    }
    static test::TempDir* dir_;
    static Adts* stereo_;
    static Adts* mono_;  // 22050 Hz: the core of the HE-AAC configurations
};
test::TempDir* AacStreams::dir_ = nullptr;
Adts* AacStreams::stereo_ = nullptr;
Adts* AacStreams::mono_ = nullptr;

// Decodes the packets in order and joins their interleaved samples. layout and rate may be null.
// Otherwise they end up with the values of the last decoded packet, so they stay untouched when
// nothing decodes.
std::vector<float> decode_all(media::Decoder& dec, const std::vector<Bytes>& packets, media::ChannelsDesc* layout,
                              std::uint32_t* rate) {
    std::vector<float> out;
    for (const auto& p : packets) {
        auto buf = dec.decode(packet_of(p));
        // The message is evaluated only when the expectation fails, so error() is not read from a
        // successful result.
        EXPECT_TRUE(buf.has_value()) << buf.error().display();
        // Stops at the first failure and returns the samples gathered so far.
        if (!buf) return out;
        (*buf)->append_interleaved_f32(out);
        if (layout) *layout = (*buf)->channels();
        if (rate) *rate = (*buf)->rate();
    }
    return out;
}

TEST(AudioSpecificConfigTest, ParsesSignallingAndRefusesWhatWeCannotDecode) {
    BitWriter sync;  // AAC-LC 22050 Hz mono, then the backward-compatible SBR and PS extension
    sync.put(2, 5); sync.put(7, 4); sync.put(1, 4); sync.put(0, 3);
    // Each extension follows its own 11-bit marker, after a complete AAC-LC configuration. A
    // parser that knows nothing of SBR can stop before them and still play the core.
    sync.put(0x2b7, 11); sync.put(5, 5); sync.put(1, 1); sync.put(4, 4); sync.put(0x548, 11); sync.put(1, 1);
    BitWriter usac;  // escaped object type 42 (xHE-AAC)
    // Object types above 30 do not fit the five-bit field: 31 announces six more bits that hold
    // the type minus 32, here 10.
    usac.put(31, 5); usac.put(42 - 32, 6); usac.put(3, 4); usac.put(2, 4); usac.put(0, 8);
    BitWriter explicit_rate;
    // Rate index 15 means that the rate itself follows in 24 bits, which allows values such as
    // 37800 that have no index.
    explicit_rate.put(2, 5); explicit_rate.put(15, 4); explicit_rate.put(37800, 24); explicit_rate.put(2, 4); explicit_rate.put(0, 3);
    BitWriter pce;  // channel configuration 0 with a 5.1 program configuration element
    pce.put(2, 5); pce.put(3, 4); pce.put(0, 4); pce.put(0, 3);
    pce.put(0, 4); pce.put(1, 2); pce.put(3, 4);                        // tag, profile, rate index
    // Two front elements, one back pair and one LFE. The first front element is single and the
    // second a pair, so the channels add up to 1 + 2 + 2 + 1 = 6.
    pce.put(2, 4); pce.put(0, 4); pce.put(1, 4); pce.put(1, 2); pce.put(0, 3); pce.put(0, 4);  // elements
    pce.put(0, 3);                                                      // no mixdowns
    pce.put(0, 1); pce.put(0, 4); pce.put(1, 1); pce.put(0, 4);         // front: SCE, CPE
    pce.put(1, 1); pce.put(1, 4);                                       // back: CPE
    pce.put(0, 4);                                                      // LFE
    while (pce.bits.size() % 8) pce.put(0, 1);
    // The comment length starts on a byte boundary, so the zero bits put in just before it are
    // part of the format.
    pce.put(0, 8);                                                      // no comment

    // In bits this is 00010 0100 0010 000: object type 2, rate index 4, channel configuration 2.
    auto lc = parse_audio_specific_config(Bytes{0x12, 0x10});
    ASSERT_TRUE(lc);
    EXPECT_EQ(lc->object_type, 2);
    EXPECT_EQ(lc->sampling_frequency, 44100u);
    EXPECT_EQ(lc->channel_config, 2);
    EXPECT_FALSE(lc->sbr);

    auto sbr = parse_audio_specific_config(explicit_extension_asc(5, 7, 4, 1));
    ASSERT_TRUE(sbr);
    EXPECT_TRUE(sbr->sbr);
    EXPECT_FALSE(sbr->ps);
    // The reported type is that of the core. The extension shows only in the flags and in the
    // second, doubled rate.
    EXPECT_EQ(sbr->object_type, 2);
    EXPECT_EQ(sbr->sampling_frequency, 22050u);
    EXPECT_EQ(sbr->extension_frequency, 44100u);

    auto ps = parse_audio_specific_config(explicit_extension_asc(29, 7, 4, 1));
    ASSERT_TRUE(ps);
    EXPECT_TRUE(ps->sbr && ps->ps);

    auto compat = parse_audio_specific_config(sync.bytes());
    ASSERT_TRUE(compat);
    EXPECT_TRUE(compat->sbr && compat->ps);
    EXPECT_EQ(compat->extension_frequency, 44100u);

    auto rate = parse_audio_specific_config(explicit_rate.bytes());
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->sampling_frequency, 37800u);

    auto with_pce = parse_audio_specific_config(pce.bytes());
    ASSERT_TRUE(with_pce);
    ASSERT_TRUE(with_pce->pce);
    EXPECT_EQ(with_pce->pce->channels(), 6u);
    EXPECT_EQ(layout_mask(with_pce->pce->speaker_layout()), std::optional<std::uint64_t>(0x3F));

    EXPECT_FALSE(parse_audio_specific_config(usac.bytes()));
    // One byte holds the five type bits and only three of the four rate index bits, so the input
    // ends inside a field.
    EXPECT_FALSE(parse_audio_specific_config(Bytes{0x12}));
    EXPECT_FALSE(parse_audio_specific_config(Bytes{0x17, 0x10}));  // reserved rate index 14

    // The configuration built from parameters round-trips.
    auto built = parse_audio_specific_config(encode_audio_specific_config(make_audio_specific_config(2, 44100, 2)));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->sampling_index, 4);
    EXPECT_EQ(built->channel_config, 2);
    EXPECT_EQ(encode_audio_specific_config(make_audio_specific_config(2, 44100, 2)), (Bytes{0x12, 0x10}));
}

TEST(ChannelLayoutTest, ConfigurationsAndMasks) {
    EXPECT_EQ(layout_mask(speaker_layout_for_config(6)), std::optional<std::uint64_t>(0x3F));
    // Configuration 7 stands for eight channels, and its mask has eight bits set.
    EXPECT_EQ(layout_mask(speaker_layout_for_config(7)), std::optional<std::uint64_t>(0x63F));
    EXPECT_EQ(layout_mask(speaker_layout_for_config(4)), std::optional<std::uint64_t>(0x107));
    EXPECT_FALSE(layout_mask(speaker_layout_for_config(0)));
    EXPECT_FALSE(layout_mask({media::kFrontCentre, media::kFrontCentre}));  // two channels, one bit
    // Has no speaker position in the mask, so no mask may be returned for the whole layout.
    EXPECT_FALSE(layout_mask({0x40000}));
    // The number matches the channel count only up to six. Eight channels are configuration 7, and
    // counts without a configuration, such as 7 or 9, give 0.
    const std::vector<std::pair<std::size_t, std::uint8_t>> counts{{1, 1}, {2, 2}, {6, 6}, {7, 0}, {8, 7}, {9, 0}, {0, 0}};
    for (auto [n, config] : counts) EXPECT_EQ(channel_config_for_count(n), config) << n;
}

TEST_F(AacStreams, PlainAacThroughHeAacMatchesFfmpeg) {
    // Rate and channels are not passed, so the two expectations that follow show that they were
    // read from the configuration bytes.
    auto dec = HeAacDecoder::create(params_with(stereo_->asc), kTrim);
    ASSERT_TRUE(dec.has_value()) << dec.error().display();
    EXPECT_EQ((*dec)->codec_params().sample_rate, std::optional<std::uint32_t>(44100));
    EXPECT_EQ((*dec)->codec_params().channels, std::optional<media::ChannelsDesc>(kStereo));
    media::ChannelsDesc layout;
    std::uint32_t rate = 0;
    auto raw = decode_all(**dec, stereo_->blocks, &layout, &rate);
    EXPECT_EQ(layout, kStereo);
    EXPECT_EQ(rate, 44100u);

    // ADTS-framed packets decode to the same samples as the bare blocks.
    auto framed_dec = HeAacDecoder::create(params_with(stereo_->asc), kTrim);
    // Exact equality holds because both runs start with a new decoder and carry the same coded
    // data. Only the ADTS headers differ.
    EXPECT_EQ(decode_all(**framed_dec, stereo_->frames, nullptr, nullptr), raw);

    // FFmpeg's own decode of the file; the library holds back its first frame.
    test::Launch launch;
    auto pcm = dir_->path() / "stereo.f32";
    launch.argv = {"ffmpeg", "-loglevel", "error", "-y", "-i", (dir_->path() / "stereo.aac").string(), "-f", "f32le",
                   "-c:a", "pcm_f32le", pcm.string()};
    launch.env = {std::string("PATH=") + std::getenv("PATH")};
    launch.out = dir_->path() / "dec.out";
    launch.err = dir_->path() / "dec.err";
    ASSERT_EQ(test::run(launch).status, 0);
    auto bytes = read_file(pcm);
    std::vector<float> ref(bytes.size() / 4);
    // Four bytes make one little-endian float, so the copy expects a host of the same byte order.
    std::memcpy(ref.data(), bytes.data(), ref.size() * 4);
    // FFmpeg returns one frame more: 1024 frames of two channels are 2048 samples. The comparison
    // below skips them at the start of the reference.
    ASSERT_EQ(raw.size() + 2048, ref.size());
    double worst = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) worst = std::max(worst, std::abs(double(raw[i]) - ref[i + 2048]));
    // Two independent decoders round differently, so the samples need only be close.
    EXPECT_LT(worst, 1e-3);
}

TEST_F(AacStreams, ExplicitSbrAndPsConfigurations) {
    struct Case {
        const char* name;
        unsigned aot;
    };
    for (auto c : {Case{"SBR", 5}, Case{"PS", 29}}) {
        // The packets are plain AAC-LC at 22050 Hz and only the configuration signals SBR or PS.
        // The decoder must still deliver the extension rate of 44100 Hz, although the parameters
        // name the core's rate.
        auto params = params_with(explicit_extension_asc(c.aot, 7, 4, 1), 22050,
                                  media::ChannelsDesc::positioned(media::kFrontCentre));
        auto he = HeAacDecoder::create(params, kTrim);
        ASSERT_TRUE(he.has_value()) << c.name << ": " << he.error().display();
        EXPECT_EQ((*he)->codec_params().sample_rate, std::optional<std::uint32_t>(44100)) << c.name;
        media::ChannelsDesc layout;
        std::uint32_t rate = 0;
        auto out = decode_all(**he, mono_->blocks, &layout, &rate);
        EXPECT_EQ(rate, 44100u) << c.name;
        // The output rate doubles: twice the core's frames per packet.
        EXPECT_EQ(out.size() / layout.count(), (mono_->blocks.size() - 1) * 2048) << c.name;
        // Parametric stereo makes two channels from a mono core, so both the buffers and the
        // parameters must say stereo, even though the caller passed a single channel.
        if (c.aot == 29) {
            EXPECT_EQ(layout, kStereo);
            EXPECT_EQ((*he)->codec_params().channels, std::optional<media::ChannelsDesc>(kStereo));
        }

        auto chosen = AacDecoder::create(params, kTrim);
        ASSERT_TRUE(chosen.has_value()) << c.name;
        // The entry point returns the general decoder interface. The cast relies on
        // AacDecoder::create having made an AacDecoder behind it.
        EXPECT_TRUE(static_cast<AacDecoder&>(**chosen).uses_he_aac()) << c.name;
        EXPECT_EQ((*chosen)->codec_info().id, 0x1007u);
        EXPECT_EQ((*chosen)->codec_info().short_name, "aac");
        EXPECT_EQ((*chosen)->codec_info().long_name, "Advanced Audio Coding");
    }
}

TEST_F(AacStreams, PlainAacGoesThroughTheFrameworkDecoder) {
    auto dec = AacDecoder::create(params_with(stereo_->asc, 44100, kStereo), kTrim);
    ASSERT_TRUE(dec.has_value()) << dec.error().display();
    auto& aac = static_cast<AacDecoder&>(**dec);
    EXPECT_FALSE(aac.uses_he_aac());
    for (const auto& block : stereo_->blocks) ASSERT_TRUE(aac.decode(packet_of(block)).has_value());
    // Asked again after all blocks, since ordinary AAC-LC packets must not move the stream to the
    // other decoder.
    EXPECT_FALSE(aac.uses_he_aac());
    EXPECT_EQ(aac.last_decoded().rate(), 44100u);
}

TEST(AacRefusals, XheAacAndMissingRate) {
    BitWriter usac;
    usac.put(31, 5); usac.put(42 - 32, 6); usac.put(3, 4); usac.put(2, 4); usac.put(0, 8);
    // The general entry and the HE-AAC decoder must refuse alike, so a caller sees one kind and
    // one text whichever it used.
    for (bool through_entry : {false, true}) {
        auto params = params_with(usac.bytes(), 48000, kStereo);
        auto made = through_entry ? AacDecoder::create(params, kTrim)
                                  : HeAacDecoder::create(params, kTrim).map([](auto d) {
                                        // Converts the pointer to the base type, because both arms
                                        // of the conditional need the same result type.
                                        return std::unique_ptr<media::Decoder>(std::move(d));
                                    });
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().kind, Error::Kind::Unsupported);
        EXPECT_EQ(made.error().display(), "unsupported feature: aac: no decoder for this stream (xHE-AAC, for one)");
    }
    // With neither extra data nor a rate there is nothing to build a configuration from, so
    // creation fails before any packet is seen.
    auto no_rate = HeAacDecoder::create(params_with({}, std::nullopt, kStereo), kTrim);
    ASSERT_FALSE(no_rate.has_value());
    EXPECT_EQ(no_rate.error().kind, Error::Kind::Unsupported);
    EXPECT_EQ(no_rate.error().text, "aac: sample rate is required");
}

TEST_F(AacStreams, WithoutExtraDataTheConfigurationComesFromTheParameters) {
    // Rate and layout are enough to build an AAC-LC configuration. It must behave like the one
    // from the stream, down to identical samples.
    auto dec = HeAacDecoder::create(params_with({}, 44100, kStereo), kTrim);
    ASSERT_TRUE(dec.has_value()) << dec.error().display();
    EXPECT_EQ((*dec)->codec_params().sample_rate, std::optional<std::uint32_t>(44100));
    EXPECT_EQ((*dec)->codec_params().channels, std::optional<media::ChannelsDesc>(kStereo));
    auto with_asc = HeAacDecoder::create(params_with(stereo_->asc), kTrim);
    EXPECT_EQ(decode_all(**dec, stereo_->blocks, nullptr, nullptr),
              decode_all(**with_asc, stereo_->blocks, nullptr, nullptr));
}

TEST_F(AacStreams, TrimsAndBadPackets) {
    auto dec = HeAacDecoder::create(params_with(stereo_->asc), kTrim);
    ASSERT_TRUE(dec.has_value());
    // This packet has to go first: it returns an empty buffer, which would otherwise be counted
    // against the first case below.
    ASSERT_EQ((**(*dec)->decode(packet_of(stereo_->blocks[0]))).frames(), 0u);  // the library's priming frame
    struct Case {
        std::uint32_t start, end;
        std::size_t kept;
    };
    // Each case takes the next block, so the decoder sees the stream in order and every packet
    // decodes to 1024 frames before trimming.
    std::size_t i = 1;
    // The kept count is 1024 less both trims and never below zero: 1024 - 500 = 524, while 1000 +
    // 1000 or 2000 alone leave nothing.
    for (auto c : {Case{0, 0, 1024}, Case{0, 500, 524}, Case{100, 0, 924}, Case{1000, 1000, 0}, Case{2000, 0, 0}}) {
        auto buf = (*dec)->decode(packet_of(stereo_->blocks[i++], c.start, c.end));
        ASSERT_TRUE(buf.has_value());
        EXPECT_EQ((*buf)->frames(), c.kept) << c.start << "/" << c.end;
    }
    // The kept frames are those from the start trim on.
    auto untrimmed = HeAacDecoder::create(params_with(stereo_->asc), media::DecoderOptions{false, false});
    auto trimmed = HeAacDecoder::create(params_with(stereo_->asc), kTrim);
    // Both decoders get the same two packets first, so they reach the compared block with equal
    // history and differ only in trimming.
    for (std::size_t k = 0; k < 2; ++k) {
        (*untrimmed)->decode(packet_of(stereo_->blocks[k]));
        (*trimmed)->decode(packet_of(stereo_->blocks[k]));
    }
    auto full = (*untrimmed)->decode(packet_of(stereo_->blocks[2], 100, 500));
    auto cut = (*trimmed)->decode(packet_of(stereo_->blocks[2], 100, 500));
    EXPECT_EQ((*full)->frames(), 1024u);
    ASSERT_EQ((*cut)->frames(), 424u);
    // 1024 - 100 - 500 = 424 frames remain, and frame 0 of the cut buffer is frame 100 of the full
    // one. Plane 1 is the second channel.
    for (std::size_t k = 0; k < 424; ++k) ASSERT_EQ((*cut)->plane<float>(1)[k], (*full)->plane<float>(1)[k + 100]);

    auto empty = (*dec)->decode(packet_of({}));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().display(), "malformed stream: aac: empty packet");
    // A failed decode also empties the last buffer, so old samples cannot be taken for the result
    // of this packet.
    EXPECT_EQ((*dec)->last_decoded().frames(), 0u);
    auto garbage = (*dec)->decode(packet_of(Bytes(40, 0xE5)));
    ASSERT_FALSE(garbage.has_value());
    EXPECT_EQ(garbage.error().display(), "malformed stream: aac: malformed packet");
}

TEST_F(AacStreams, ResetDropsHistoryButKeepsTheLayout) {
    auto dec = HeAacDecoder::create(params_with(stereo_->asc), kTrim);
    auto first = decode_all(**dec, {stereo_->blocks[0], stereo_->blocks[1]}, nullptr, nullptr);
    (*dec)->reset();
    // Two packets give one packet's worth of samples, because a new decoder holds back the first.
    // After the reset the same must happen again. Overlap left from the first pass would change
    // the samples or add a frame.
    auto again = decode_all(**dec, {stereo_->blocks[0], stereo_->blocks[1]}, nullptr, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ((*dec)->last_decoded().channels(), kStereo);
}

}  // namespace
}  // namespace larkspin::audio_format::aac

namespace larkspin::audio_format::aac {
namespace {

// A decoder taking over from one that already produced output, whose first
// packet decodes to another channel count than the parameters said: the caller
// is told once to reset, and the parameters already describe the new output.
TEST_F(AacStreams, ChannelChangeAfterOutputAsksForAResetOnce) {
    // Seven channels give no channel configuration, so the library predicts no
    // count and the parameters' layout stands until the first packet.
    auto seven = media::ChannelsDesc::discrete_count(7);
    auto dec = HeAacDecoder::create(params_with({}, 44100, seven), kTrim);
    ASSERT_TRUE(dec.has_value()) << dec.error().display();
    EXPECT_EQ((*dec)->codec_params().channels, std::optional<media::ChannelsDesc>(seven));
    (*dec)->set_produced_output(true);
    // The packet decodes to two channels where seven were announced. As output is marked as
    // already produced, the decoder reports the change instead of returning samples in a new
    // layout.
    auto changed = (*dec)->decode(packet_of(stereo_->blocks[0]));
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().display(), "decoder needs to be reset");
    EXPECT_EQ((*dec)->codec_params().channels, std::optional<media::ChannelsDesc>(kStereo));
    EXPECT_EQ((*dec)->last_decoded().frames(), 0u);
    // The next packets decode without another request. The test itself does not call reset, so the
    // decoder must have accepted the new layout when it reported it.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE((*dec)->decode(packet_of(stereo_->blocks[i])).has_value()) << i;
}

}  // namespace
}  // namespace larkspin::audio_format::aac
