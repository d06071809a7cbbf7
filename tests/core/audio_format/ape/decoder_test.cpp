// ApeDecoder: interleaved little-endian PCM packets spread over planes, and its
// refusals.
#include "core/audio_format/ape/ape_decoder.hpp"

#include <gtest/gtest.h>

#include "core/audio_format/ape/registration.hpp"

namespace larkspin::audio_format::ape {
namespace {

// Fills in the four fields the tests vary or remove, so a case starts from a complete set. Two
// channels become the front left and right positions; other counts, mono included, become a plain
// discrete count without positions.
media::CodecParams params(media::SampleFormat format, std::uint32_t channels) {
    media::CodecParams p;
    p.codec = media::codec::kApe;
    p.sample_rate = 44100;
    p.sample_format = format;
    p.channels = channels == 2 ? media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight)
                               : media::ChannelsDesc::discrete_count(channels);
    return p;
}

// Sets the bytes alone and leaves the other packet fields at their defaults, so the tests depend
// on nothing but the payload.
media::Packet packet(std::vector<std::uint8_t> data) {
    media::Packet p;
    p.data = std::move(data);
    return p;
}

TEST(ApeDecoder, SpreadsSamplesOverPlanes) {
    struct Case {
        const char* name;
        media::SampleFormat format;
        std::uint32_t channels;
        std::vector<std::uint8_t> data;
        // Expected samples, indexed by channel and then by frame. The 64-bit type holds the
        // unsigned 8-bit and the signed 32-bit extremes alike, so one comparison serves all
        // formats.
        std::vector<std::vector<std::int64_t>> planes;
    };
    // Bytes run frame by frame, with the channels interleaved inside each. In the 24-bit stereo
    // case FF FF 7F is left 8388607, 00 00 80 is right -8388608, FE FF FF is left -2 and 01 00 00
    // is right 1.
    const Case cases[] = {
        {"unsigned 8-bit", media::SampleFormat::U8, 2, {0x80, 0x00, 0xFF, 0x7F}, {{128, 255}, {0, 127}}},
        {"signed 16-bit", media::SampleFormat::S16, 1, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80}, {{1, -1, -32768}}},
        {"signed 24-bit sign-extended", media::SampleFormat::S24, 2,
         {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x00},
         {{8'388'607, -2}, {-8'388'608, 1}}},
        {"signed 32-bit", media::SampleFormat::S32, 3,
         {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x05, 0x00, 0x00, 0x00},
         {{INT32_MIN}, {INT32_MAX}, {5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = ApeDecoder::create(params(c.format, c.channels), {});
        ASSERT_TRUE(decoder);
        auto buffer = (*decoder)->decode(packet(c.data));
        ASSERT_TRUE(buffer) << buffer.error().display();
        const media::AudioBuffer& b = **buffer;
        // Compares addresses, not contents: the result must refer to the decoder's own buffer, so
        // it is read here while the decoder is still alive.
        EXPECT_EQ(&b, &(*decoder)->last_decoded());
        ASSERT_EQ(b.channel_count(), c.channels);
        for (std::size_t ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ(b.frames(), c.planes[ch].size());
            for (std::size_t k = 0; k < b.frames(); ++k) {
                std::int64_t v = 0;
                switch (c.format) {
                    case media::SampleFormat::U8: v = b.plane<std::uint8_t>(ch)[k]; break;
                    case media::SampleFormat::S16: v = b.plane<std::int16_t>(ch)[k]; break;
                    // Both 24-bit and 32-bit samples are read from 32-bit planes. That is why
                    // 0x800000 has to arrive sign-extended as -8388608 and not as 8388608.
                    default: v = b.plane<std::int32_t>(ch)[k]; break;
                }
                EXPECT_EQ(v, c.planes[ch][k]) << "channel " << ch << " frame " << k;
            }
        }
    }
}

TEST(ApeDecoder, PacketsLongerThanTheBufferGrowIt) {
    auto decoder = ApeDecoder::create(params(media::SampleFormat::S16, 2), {});
    ASSERT_TRUE(decoder);
    std::vector<std::uint8_t> data(5000 * 4, 0);
    // A stereo 16-bit frame takes 4 bytes, so byte 19996 is the low byte of the last left sample.
    // Finding 7 there shows that the tail of the packet was not cut off.
    data[4999 * 4] = 7;
    auto buffer = (*decoder)->decode(packet(data));
    ASSERT_TRUE(buffer);
    EXPECT_EQ((*buffer)->frames(), 5000u);
    EXPECT_EQ((*buffer)->plane<std::int16_t>(0)[4999], 7);
}

TEST(ApeDecoder, DecodeErrorsLeaveAnEmptyBufferAndTheDecoderUsable) {
    struct Case {
        const char* name;
        media::SampleFormat format;
        std::vector<std::uint8_t> data;
        const char* text;
    };
    // Six bytes are one and a half 16-bit stereo frames, and four fall short of the six a 24-bit
    // one needs. The empty packet leaves no remainder, so it has its own error. Eight bytes make a
    // whole float frame, which leaves the format as the reason for refusal.
    const Case cases[] = {
        {"no data", media::SampleFormat::S16, {}, "malformed stream: ape: frame failed to decode"},
        {"half a frame", media::SampleFormat::S16, {1, 2, 3, 4, 5, 6}, "malformed stream: ape: packet is not a whole number of frames"},
        {"24-bit remainder", media::SampleFormat::S24, {1, 2, 3, 4}, "malformed stream: ape: packet is not a whole number of frames"},
        {"float buffer", media::SampleFormat::F32, {1, 2, 3, 4, 5, 6, 7, 8}, "malformed stream: ape: unexpected sample format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = ApeDecoder::create(params(c.format, 2), {});
        ASSERT_TRUE(decoder);
        // Decodes a good packet first, so that the zero frame count checked below proves the
        // failure emptied a filled buffer. Twelve bytes are three 16-bit or two 24-bit stereo
        // frames. The float case is let through because this packet may fail there too.
        ASSERT_TRUE((*decoder)->decode(packet(std::vector<std::uint8_t>(12, 0))) || c.format == media::SampleFormat::F32);
        auto result = (*decoder)->decode(packet(c.data));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display(), c.text);
        EXPECT_EQ((*decoder)->last_decoded().frames(), 0u);
    }
}

TEST(ApeDecoder, IncompleteParametersAreRefused) {
    auto base = params(media::SampleFormat::S16, 2);
    std::vector<media::CodecParams> broken(4, base);
    broken[0].channels.reset();
    broken[1].sample_format.reset();
    broken[2].sample_rate.reset();
    // The channel description is present here but counts zero channels, which must be refused just
    // like a missing one.
    broken[3].channels = media::ChannelsDesc::discrete_count(0);
    for (const auto& p : broken) {
        auto decoder = ApeDecoder::create(p, {});
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error().display(), "unsupported feature: ape: incomplete codec parameters");
    }
}

TEST(ApeDecoder, CodecEntry) {
    auto entry = ape_codec_entry();
    EXPECT_EQ(entry.info.id, 0x2002u);
    EXPECT_EQ(entry.info.short_name, "ape");
    EXPECT_EQ(entry.info.long_name, "Monkey's Audio");
    EXPECT_TRUE(entry.info.profiles.empty());
    auto decoder = entry.factory(params(media::SampleFormat::U8, 2), {});
    ASSERT_TRUE(decoder);
    // Identity again: the decoder must hand out a reference to the same static description, not to
    // a copy.
    EXPECT_EQ(&(*decoder)->codec_info(), &ApeDecoder::info());
    EXPECT_EQ((*decoder)->finalize(), media::VerifyResult::None);
}

}  // namespace
}  // namespace larkspin::audio_format::ape
