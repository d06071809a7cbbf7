/*
 * Translates codec ids, channel layouts and sample formats between FFmpeg and the framework. Codec
 * ids go both ways through one table; a layout or format without an exact counterpart falls back
 * to a plain channel count or to no value. The functions keep no state.
 */
#include "core/media/ffmpeg/codec_map.hpp"

#include <array>
#include <utility>

#include "core/media/codec_params.hpp"
#include "core/media/ffmpeg/av_library.hpp"

namespace larkspin::media::ffmpeg {

namespace {
// Both lookups scan this table and take the first match, so an id must appear once on each side
// for them to stay inverse. The array's length is fixed and must grow with a new row.
constexpr std::array<std::pair<AVCodecID, std::uint32_t>, 30> kCodecs{{
    {AV_CODEC_ID_PCM_S32LE, codec::kPcmS32Le},   {AV_CODEC_ID_PCM_S32BE, codec::kPcmS32Be},
    {AV_CODEC_ID_PCM_S24LE, codec::kPcmS24Le},   {AV_CODEC_ID_PCM_S24BE, codec::kPcmS24Be},
    {AV_CODEC_ID_PCM_S16LE, codec::kPcmS16Le},   {AV_CODEC_ID_PCM_S16BE, codec::kPcmS16Be},
    {AV_CODEC_ID_PCM_S8, codec::kPcmS8},         {AV_CODEC_ID_PCM_U32LE, codec::kPcmU32Le},
    {AV_CODEC_ID_PCM_U32BE, codec::kPcmU32Be},   {AV_CODEC_ID_PCM_U24LE, codec::kPcmU24Le},
    {AV_CODEC_ID_PCM_U24BE, codec::kPcmU24Be},   {AV_CODEC_ID_PCM_U16LE, codec::kPcmU16Le},
    {AV_CODEC_ID_PCM_U16BE, codec::kPcmU16Be},   {AV_CODEC_ID_PCM_U8, codec::kPcmU8},
    {AV_CODEC_ID_PCM_F32LE, codec::kPcmF32Le},   {AV_CODEC_ID_PCM_F32BE, codec::kPcmF32Be},
    {AV_CODEC_ID_PCM_F64LE, codec::kPcmF64Le},   {AV_CODEC_ID_PCM_F64BE, codec::kPcmF64Be},
    {AV_CODEC_ID_PCM_ALAW, codec::kPcmAlaw},     {AV_CODEC_ID_PCM_MULAW, codec::kPcmMulaw},
    {AV_CODEC_ID_VORBIS, codec::kVorbis},        {AV_CODEC_ID_OPUS, codec::kOpus},
    {AV_CODEC_ID_MP1, codec::kMp1},              {AV_CODEC_ID_MP2, codec::kMp2},
    {AV_CODEC_ID_MP3, codec::kMp3},              {AV_CODEC_ID_AAC, codec::kAac},
    {AV_CODEC_ID_FLAC, codec::kFlac},            {AV_CODEC_ID_WAVPACK, codec::kWavpack},
    {AV_CODEC_ID_APE, codec::kApe},              {AV_CODEC_ID_ALAC, codec::kAlac},
}};

// Mask bits that mean the same in FFmpeg's native order and in the WAVE mask
// (front left up to top back right), and the second low-frequency channel,
// which the loudness meter must recognise to leave it out.
constexpr std::uint64_t kPositionBits = ((1ull << 18) - 1) | kLfe2;
}  // namespace

std::uint32_t codec_from_av(AVCodecID id) {
    for (const auto& [av, ours] : kCodecs)
        if (av == id) return ours;
    return codec::kNull;
}

AVCodecID av_from_codec(std::uint32_t id) {
    if (id == codec::kNull) return AV_CODEC_ID_NONE;
    for (const auto& [av, ours] : kCodecs)
        if (ours == id) return av;
    return AV_CODEC_ID_NONE;
}

ChannelsDesc channels_from_av(const AVChannelLayout& layout) {
    auto count = static_cast<std::uint32_t>(layout.nb_channels > 0 ? layout.nb_channels : 0);
    // The mask is trusted only if it agrees with the channel count: 0x3F has six bits set and
    // needs six channels. A bit outside kPositionBits, or a mismatch, ends in the discrete count
    // below.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.u.mask != 0 && (layout.u.mask & ~kPositionBits) == 0 &&
        static_cast<std::uint32_t>(__builtin_popcountll(layout.u.mask)) == count)
        return ChannelsDesc::positioned(layout.u.mask);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC && count <= 2 && count > 0) {
        // An unspecified mono or stereo signal is played as the usual layout.
        return ChannelsDesc::positioned(count == 1 ? kFrontCentre : (kFrontLeft | kFrontRight));
    }
    return ChannelsDesc::discrete_count(count);
}

void av_layout_from_channels(const AvLibrary& av, const ChannelsDesc& channels, AVChannelLayout& out) {
    // A custom layout owns an allocated map, so the old value is released before it is
    // overwritten; `out` must therefore already be an initialised layout.
    av.av_channel_layout_uninit(&out);
    if (channels.kind == ChannelsDesc::Kind::Positioned && channels.mask != 0) {
        av.av_channel_layout_from_mask(&out, channels.mask);
        return;
    }
    // A discrete pair becomes FFmpeg's stereo here, so it comes back from channels_from_av as
    // positioned.
    av.av_channel_layout_default(&out, static_cast<int>(channels.count()));
}

std::optional<SampleFormat> sample_format_from_av(const AvLibrary& av, int format, int raw_bits) {
    // Folding planar formats into their packed twins lets one case serve both. A format outside
    // the list, such as 64-bit integers, gives no value.
    switch (av.av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
        case AV_SAMPLE_FMT_U8: return SampleFormat::U8;
        case AV_SAMPLE_FMT_S16: return SampleFormat::S16;
        // FFmpeg keeps 24-bit samples in the high bits of the 32-bit word; this only names the
        // format, and the caller has to shift them down.
        case AV_SAMPLE_FMT_S32: return raw_bits == 24 ? SampleFormat::S24 : SampleFormat::S32;
        case AV_SAMPLE_FMT_FLT: return SampleFormat::F32;
        case AV_SAMPLE_FMT_DBL: return SampleFormat::F64;
        default: return std::nullopt;
    }
}

}  // namespace larkspin::media::ffmpeg
