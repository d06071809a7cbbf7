/*
 * Turns packets of interleaved PCM into a planar AudioBuffer, one sample at a time. A static table
 * keyed by codec id gives the coded width, byte order and decoded format; the lookup functions,
 * create() and decode() all rely on it. create() rejects parameters that decode() could not work
 * with, so decode() uses them unchecked. Each sample is read as a raw 64-bit word, converted
 * according to the decoded format and stored in its channel's plane. The output buffer belongs to
 * the decoder and is reused, so a decode() overwrites what the previous one returned.
 */
#include "core/media/ffmpeg/pcm_decoder.hpp"

#include <bit>
#include <cstring>
#include <map>

#include "core/media/codec_params.hpp"
#include "core/media/ffmpeg/plane_access.hpp"

namespace larkspin::media::ffmpeg {

namespace {
// `format` is what comes out and `width` is what goes in, and they need not agree: A-law and
// mu-law take 1 byte and yield S16, while 24-bit samples take 3 bytes and are stored in 32-bit
// slots.
struct PcmKind {
    SampleFormat format;
    unsigned width;  // bytes per coded sample
    bool big_endian;
    const char* short_name;
    const char* long_name;
};

const std::map<std::uint32_t, PcmKind>& pcm_kinds() {
    using F = SampleFormat;
    static const std::map<std::uint32_t, PcmKind> kinds{
        {codec::kPcmS32Le, {F::S32, 4, false, "pcm_s32le", "PCM Signed 32-bit Little-Endian Interleaved"}},
        {codec::kPcmS32Be, {F::S32, 4, true, "pcm_s32be", "PCM Signed 32-bit Big-Endian Interleaved"}},
        {codec::kPcmS24Le, {F::S24, 3, false, "pcm_s24le", "PCM Signed 24-bit Little-Endian Interleaved"}},
        {codec::kPcmS24Be, {F::S24, 3, true, "pcm_s24be", "PCM Signed 24-bit Big-Endian Interleaved"}},
        {codec::kPcmS16Le, {F::S16, 2, false, "pcm_s16le", "PCM Signed 16-bit Little-Endian Interleaved"}},
        {codec::kPcmS16Be, {F::S16, 2, true, "pcm_s16be", "PCM Signed 16-bit Big-Endian Interleaved"}},
        {codec::kPcmS8, {F::S8, 1, false, "pcm_s8", "PCM Signed 8-bit Interleaved"}},
        {codec::kPcmU32Le, {F::U32, 4, false, "pcm_u32le", "PCM Unsigned 32-bit Little-Endian Interleaved"}},
        {codec::kPcmU32Be, {F::U32, 4, true, "pcm_u32be", "PCM Unsigned 32-bit Big-Endian Interleaved"}},
        {codec::kPcmU24Le, {F::U24, 3, false, "pcm_u24le", "PCM Unsigned 24-bit Little-Endian Interleaved"}},
        {codec::kPcmU24Be, {F::U24, 3, true, "pcm_u24be", "PCM Unsigned 24-bit Big-Endian Interleaved"}},
        {codec::kPcmU16Le, {F::U16, 2, false, "pcm_u16le", "PCM Unsigned 16-bit Little-Endian Interleaved"}},
        {codec::kPcmU16Be, {F::U16, 2, true, "pcm_u16be", "PCM Unsigned 16-bit Big-Endian Interleaved"}},
        {codec::kPcmU8, {F::U8, 1, false, "pcm_u8", "PCM Unsigned 8-bit Interleaved"}},
        {codec::kPcmF32Le, {F::F32, 4, false, "pcm_f32le", "PCM 32-bit Little-Endian Floating Point Interleaved"}},
        {codec::kPcmF32Be, {F::F32, 4, true, "pcm_f32be", "PCM 32-bit Big-Endian Floating Point Interleaved"}},
        {codec::kPcmF64Le, {F::F64, 8, false, "pcm_f64le", "PCM 64-bit Little-Endian Floating Point Interleaved"}},
        {codec::kPcmF64Be, {F::F64, 8, true, "pcm_f64be", "PCM 64-bit Big-Endian Floating Point Interleaved"}},
        {codec::kPcmAlaw, {F::S16, 1, false, "pcm_alaw", "PCM A-law"}},
        {codec::kPcmMulaw, {F::S16, 1, false, "pcm_mulaw", "PCM Mu-law"}},
    };
    return kinds;
}

// Assembles the bytes from least significant up, so the host's byte order plays no part. Bytes 01
// 02 03 give 0x030201 little-endian and 0x010203 big-endian. Bits above `width` stay zero, which
// leaves signed types to be sign-extended by the caller.
std::uint64_t read_word(const std::uint8_t* p, unsigned width, bool big) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= std::uint64_t{p[big ? width - 1 - i : i]} << (8 * i);
    return v;
}

std::int16_t alaw_to_s16(std::uint8_t a) {
    // A-law is transmitted with its even bits inverted; this restores them before the fields are
    // split.
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    // Segment 0 is linear and only gets the half-step 8; higher segments add the implied leading
    // bit as well (0x108) and double per segment. 0xD5 becomes 0x80 and decodes to 8; 0xAA becomes
    // 0xFF and decodes to (240 + 264) << 6 = 32256.
    if (seg == 0) t += 8;
    else t = (t + 0x108) << (seg - 1);
    return static_cast<std::int16_t>((a & 0x80) ? t : -t);
}

std::int16_t mulaw_to_s16(std::uint8_t u) {
    u = static_cast<std::uint8_t>(~u);
    // The bias 0x84 goes in before the segment shift and comes out again below. Byte 0xFF inverts
    // to 0 and gives 132 - 132 = 0; byte 0x00 inverts to 0xFF and gives 132 - (252 << 7) = -32124.
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<std::int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

template <typename T>
void store(AudioBuffer& buf, std::size_t c, std::size_t f, T v) {
    plane_data<T>(buf, c)[f] = v;
}
}  // namespace

bool is_pcm(std::uint32_t codec) { return pcm_kinds().count(codec) != 0; }

// An unknown codec also answers S16, so only is_pcm() tells it apart from a real 16-bit one.
SampleFormat pcm_sample_format(std::uint32_t codec) {
    auto it = pcm_kinds().find(codec);
    return it == pcm_kinds().end() ? SampleFormat::S16 : it->second.format;
}

const CodecInfo& pcm_codec_info(std::uint32_t codec) {
    // Built once from the table and never changed afterwards, so the returned references stay
    // valid; an unknown codec gets the blank entry.
    static const std::map<std::uint32_t, CodecInfo> infos = [] {
        std::map<std::uint32_t, CodecInfo> m;
        for (const auto& [id, k] : pcm_kinds()) m[id] = CodecInfo{id, k.short_name, k.long_name, {}};
        return m;
    }();
    static const CodecInfo none{};
    auto it = infos.find(codec);
    return it == infos.end() ? none : it->second;
}

// These checks carry decode(): a listed codec keeps its table lookup from throwing, a present
// sample rate makes the dereference valid, and a nonzero channel count keeps the frame size from
// being a zero divisor.
Result<std::unique_ptr<Decoder>> PcmDecoder::create(const CodecParams& params, const DecoderOptions& options) {
    if (!is_pcm(params.codec)) return tl::unexpected(Error::unsupported("pcm: invalid codec"));
    if (!params.sample_rate || *params.sample_rate == 0) return tl::unexpected(Error::unsupported("pcm: sample rate is required"));
    if (!params.channels || params.channels->count() == 0) return tl::unexpected(Error::unsupported("pcm: channels are required"));
    return std::unique_ptr<Decoder>(new PcmDecoder(params, options, *params.channels));
}

Result<const AudioBuffer*> PcmDecoder::decode(const Packet& packet) {
    const PcmKind& kind = pcm_kinds().at(params_.codec);
    std::size_t channels = channels_.count();
    std::size_t frame_bytes = channels * kind.width;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames, and
    // the remaining 2 bytes are ignored rather than carried into the next packet.
    std::size_t frames = packet.data.size() / frame_bytes;
    // Reallocates only when the packet does not fit or the format differs. The 4096-frame minimum
    // keeps small variations in packet size from causing new allocations.
    if (buffer_.capacity() < frames || buffer_.format() != kind.format)
        buffer_ = AudioBuffer(kind.format, *params_.sample_rate, channels_, std::max<std::size_t>(frames, 4096));
    const std::uint8_t* src = packet.data.data();
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c, src += kind.width) {
            std::uint64_t w = read_word(src, kind.width, kind.big_endian);
            switch (kind.format) {
                case SampleFormat::U8: store<std::uint8_t>(buffer_, c, f, static_cast<std::uint8_t>(w)); break;
                case SampleFormat::S8: store<std::int8_t>(buffer_, c, f, static_cast<std::int8_t>(w)); break;
                case SampleFormat::U16: store<std::uint16_t>(buffer_, c, f, static_cast<std::uint16_t>(w)); break;
                case SampleFormat::S16:
                    // The decoded format is S16 for both companded codecs too, so the codec id has
                    // to decide here.
                    if (params_.codec == codec::kPcmAlaw) store<std::int16_t>(buffer_, c, f, alaw_to_s16(static_cast<std::uint8_t>(w)));
                    else if (params_.codec == codec::kPcmMulaw) store<std::int16_t>(buffer_, c, f, mulaw_to_s16(static_cast<std::uint8_t>(w)));
                    else store<std::int16_t>(buffer_, c, f, static_cast<std::int16_t>(w));
                    break;
                case SampleFormat::U24: store<std::uint32_t>(buffer_, c, f, static_cast<std::uint32_t>(w)); break;
                case SampleFormat::S24: {
                    // Moving bit 23 into the sign position and shifting back copies it through the
                    // top byte: 0x800000 becomes -8388608.
                    auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) << 8) >> 8;  // sign-extend
                    store<std::int32_t>(buffer_, c, f, v);
                    break;
                }
                case SampleFormat::U32: store<std::uint32_t>(buffer_, c, f, static_cast<std::uint32_t>(w)); break;
                case SampleFormat::S32: store<std::int32_t>(buffer_, c, f, static_cast<std::int32_t>(static_cast<std::uint32_t>(w))); break;
                // bit_cast needs equal sizes, so the word is narrowed to 32 bits first; F64 uses
                // all 64.
                case SampleFormat::F32: store<float>(buffer_, c, f, std::bit_cast<float>(static_cast<std::uint32_t>(w))); break;
                case SampleFormat::F64: store<double>(buffer_, c, f, std::bit_cast<double>(w)); break;
            }
        }
    }
    buffer_.set_frames(frames);
    if (options_.trim && (packet.trim_start > 0 || packet.trim_end > 0)) {
        // `end` is a position from the packet's front: 1000 frames with trim_end 50 give 950. A
        // trim_end larger than the packet gives 0 instead of wrapping around.
        std::size_t end = frames > packet.trim_end ? frames - packet.trim_end : 0;
        buffer_.trim(packet.trim_start, end);
    }
    return &buffer_;
}

}  // namespace larkspin::media::ffmpeg
