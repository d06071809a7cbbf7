/*
 * Turns compressed packets into planar samples through FFmpeg's send and receive calls. create
 * refuses what cannot be decoded and runs open, which prepares the context, packet and frame that
 * decode relies on. decode sends one packet, append gathers each resulting frame into buffer_, and
 * the trims are then cut from the whole. buffer_ is reused, so a returned pointer describes that
 * packet only until the next decode or reset. carry_trim_ takes unspent start trim from one packet
 * to the next.
 */
#include "core/media/ffmpeg/ff_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "core/media/codec_params.hpp"
#include "core/media/ffmpeg/av_library.hpp"
#include "core/media/ffmpeg/codec_map.hpp"
#include "core/media/ffmpeg/plane_access.hpp"

namespace larkspin::media::ffmpeg {

namespace {
constexpr std::uint32_t kAacLcProfile = 2;  // the audio object type of AAC-LC

std::string codec_name(std::uint32_t codec) {
    const CodecInfo& info = ff_codec_info(codec);
    return info.short_name.empty() ? std::string("ffmpeg") : info.short_name;
}


// Copies `frames` samples of channel `c` of `frame` (one plane per channel when
// `planar`) into `dst` (stored type T).
template <typename T>
void copy_channel(const AVFrame& frame, bool planar, std::size_t c, std::size_t channels, T* dst, int shift) {
    // T must be the type FFmpeg stores for this format, and `dst` must have room for nb_samples
    // values. The shift applies to integers only; float callers pass 0.
    auto n = static_cast<std::size_t>(frame.nb_samples);
    if (planar) {
        // extended_data reaches every plane, while the frame's data array stops at eight.
        const T* src = reinterpret_cast<const T*>(frame.extended_data[c]);
        if (shift == 0) {
            std::memcpy(dst, src, n * sizeof(T));
        } else if constexpr (std::is_integral_v<T>) {
            // An arithmetic shift keeps the sign: 0x12345600 becomes 0x123456, and -256 becomes
            // -1.
            for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<T>(src[i] >> shift);
        }
    } else {
        const T* src = reinterpret_cast<const T*>(frame.extended_data[0]);
        for (std::size_t i = 0; i < n; ++i) {
            // Packed samples are interleaved: in stereo, sample 3 of channel 1 is at index 3 * 2 +
            // 1 = 7.
            if constexpr (std::is_integral_v<T>) dst[i] = static_cast<T>(src[i * channels + c] >> shift);
            else dst[i] = src[i * channels + c];
        }
    }
}

// Checks an AAC AudioSpecificConfig against what FFmpeg's decoder handles.
std::optional<std::string> aac_refusal(const CodecParams& params) {
    if (params.extra_data.empty()) return std::nullopt;  // ADTS: the decoder reads each header
    // The object type is the top five bits of the first byte: 0x12 gives 2, which is LC.
    int aot = params.extra_data[0] >> 3;
    // Type 31 is an escape to six more bits, three from each byte: F8 E0 gives 32 + 7 = 39. If the
    // second byte is missing the type stays 31, which is refused.
    if (aot == 31 && params.extra_data.size() >= 2) aot = 32 + (((params.extra_data[0] & 7) << 3) | (params.extra_data[1] >> 5));
    // Main, LC, SSR(no), LTP, SBR, ER-LC, ER-LD, ER-ELD and PS are FFmpeg's.
    static constexpr int kHandled[] = {1, 2, 4, 5, 17, 23, 29, 39};
    if (std::find(std::begin(kHandled), std::end(kHandled), aot) == std::end(kHandled))
        return "aac: audio object type " + std::to_string(aot) + " is not handled";
    return std::nullopt;
}
}  // namespace

const CodecInfo& ff_codec_info(std::uint32_t codec) {
    // Built once on first use and never changed, so the returned references stay valid and may be
    // kept.
    static const std::map<std::uint32_t, CodecInfo> infos{
        {codec::kAac, {codec::kAac, "aac", "Advanced Audio Coding", {{kAacLcProfile, "aac-lc", "Low Complexity"}}}},
        {codec::kAlac, {codec::kAlac, "alac", "Apple Lossless Audio Codec", {}}},
        {codec::kFlac, {codec::kFlac, "flac", "Free Lossless Audio Codec", {}}},
        {codec::kMp1, {codec::kMp1, "mp1", "MPEG Audio Layer 1", {}}},
        {codec::kMp2, {codec::kMp2, "mp2", "MPEG Audio Layer 2", {}}},
        {codec::kMp3, {codec::kMp3, "mp3", "MPEG Audio Layer 3", {}}},
        {codec::kVorbis, {codec::kVorbis, "vorbis", "Vorbis", {}}},
    };
    static const CodecInfo none{};
    auto it = infos.find(codec);
    return it == infos.end() ? none : it->second;
}

Result<std::unique_ptr<Decoder>> FfDecoder::create(const CodecParams& params, const DecoderOptions& options) {
    // Checked before the library is asked for, so a refused configuration gets its own message
    // even where FFmpeg cannot be loaded.
    if (params.codec == codec::kAac)
        if (auto refusal = aac_refusal(params)) return tl::unexpected(Error::unsupported(*refusal));
    const auto& av = av_library();
    if (!av) return tl::unexpected(Error::unsupported(codec_name(params.codec) + ": " + av.error()));
    std::unique_ptr<FfDecoder> dec(new FfDecoder(*av, params, options));
    if (auto r = dec->open(); !r) return tl::unexpected(r.error());
    return std::unique_ptr<Decoder>(std::move(dec));
}

Result<void> FfDecoder::open() {
    std::string name = codec_name(params_.codec);
    const AVCodec* codec = av_->avcodec_find_decoder(av_from_codec(params_.codec));
    if (!codec) return tl::unexpected(Error::unsupported(name + ": no decoder for this codec"));
    const CodecInfo& known = ff_codec_info(params_.codec);
    // Codecs outside the table, such as PCM, take FFmpeg's own names; the long name may be null.
    info_ = known.id != 0 ? known : CodecInfo{params_.codec, codec->name, codec->long_name ? codec->long_name : codec->name, {}};
    ctx_.reset(av_->avcodec_alloc_context3(codec));
    pkt_.reset(av_->av_packet_alloc());
    frame_.reset(av_->av_frame_alloc());
    if (!ctx_ || !pkt_ || !frame_) return tl::unexpected(Error::limit(name + ": out of memory"));
    AVCodecContext* c = ctx_.get();
    if (params_.sample_rate) c->sample_rate = static_cast<int>(*params_.sample_rate);
    if (params_.channels) av_layout_from_channels(*av_, *params_.channels, c->ch_layout);
    if (params_.bits_per_coded_sample) c->bits_per_coded_sample = static_cast<int>(*params_.bits_per_coded_sample);
    if (params_.bits_per_sample) c->bits_per_raw_sample = static_cast<int>(*params_.bits_per_sample);
    if (params_.block_align) c->block_align = static_cast<int>(*params_.block_align);
    // Packet times are thus counted in samples. An unknown rate gives 1/1, since a zero
    // denominator would be invalid.
    c->pkt_timebase = AVRational{1, c->sample_rate > 0 ? c->sample_rate : 1};
    if (!params_.extra_data.empty()) {
        // The context frees extradata itself, so it must come from FFmpeg's allocator. The zeroed
        // padding is needed because bitstream readers may read past the end of the data.
        c->extradata = static_cast<std::uint8_t*>(av_->av_mallocz(params_.extra_data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return tl::unexpected(Error::limit(name + ": out of memory"));
        std::memcpy(c->extradata, params_.extra_data.data(), params_.extra_data.size());
        c->extradata_size = static_cast<int>(params_.extra_data.size());
    }
    // Trims are ours to apply: FFmpeg must not drop samples on its own as well.
    c->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    int ret = av_->avcodec_open2(c, codec, nullptr);
    if (ret < 0) {
        // Invalid data at opening counts as unsupported, unlike in error_from, where it is a
        // decode error: here it speaks of the configuration and not of one packet.
        if (ret == AVERROR_PATCHWELCOME || ret == AVERROR(ENOSYS) || ret == AVERROR_INVALIDDATA)
            return tl::unexpected(Error::unsupported(name + ": stream configuration is not supported"));
        return tl::unexpected(error_from(ret));
    }
    return {};
}

void FfDecoder::reset() {
    if (ctx_) av_->avcodec_flush_buffers(ctx_.get());
    // Start trim still owed belongs to the packets before the reset and would otherwise cut good
    // samples after it.
    carry_trim_ = 0;
    buffer_.set_frames(0);
}

Error FfDecoder::error_from(int averror) const {
    std::string name = codec_name(params_.codec);
    if (averror == AVERROR_PATCHWELCOME || averror == AVERROR(ENOSYS)) return Error::unsupported(name + ": unsupported feature in stream");
    if (averror == AVERROR(ENOMEM)) return Error::limit(name + ": out of memory");
    if (averror == AVERROR_INVALIDDATA || averror == AVERROR_BUG) return Error::decode(name + ": invalid data in packet");
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_->av_strerror(averror, text, sizeof text);
    return Error::decode(name + ": " + text);
}

Result<void> FfDecoder::append(const AVFrame& frame) {
    auto format = sample_format_from_av(*av_, frame.format, ctx_->bits_per_raw_sample);
    if (!format) return tl::unexpected(Error::unsupported(codec_name(params_.codec) + ": unsupported sample format"));
    auto channels = static_cast<std::size_t>(frame.ch_layout.nb_channels);
    ChannelsDesc desc = channels_from_av(frame.ch_layout);
    auto rate = static_cast<std::uint32_t>(frame.sample_rate > 0 ? frame.sample_rate : ctx_->sample_rate);
    std::size_t have = buffer_.frames();
    std::size_t need = have + static_cast<std::size_t>(frame.nb_samples);
    bool same_shape = buffer_.format() == *format && buffer_.rate() == rate && buffer_.channels() == desc;
    // Clearing `have` also keeps the copy below from mixing planes of different widths or channel
    // counts.
    if (!same_shape && have > 0) have = 0, need = static_cast<std::size_t>(frame.nb_samples);  // a new shape starts afresh
    if (!same_shape || buffer_.capacity() < need) {
        // Doubling keeps reallocations rare when a packet yields many frames: with 4000 samples
        // held in 4096 and 1152 arriving, 5152 are needed and 8192 are taken.
        AudioBuffer grown(*format, rate, desc, std::max<std::size_t>({need, buffer_.capacity() * 2, 4096}));
        std::size_t width = bytes_per_stored_sample(*format);
        // Planes lie one capacity apart in a single block, so a larger capacity moves each plane's
        // start and they must be copied one by one.
        for (std::size_t c = 0; c < channels && have > 0; ++c)
            std::memcpy(reinterpret_cast<std::uint8_t*>(grown.plane<std::uint8_t>(0).data()) + c * grown.capacity() * width,
                        reinterpret_cast<const std::uint8_t*>(buffer_.plane<std::uint8_t>(0).data()) + c * buffer_.capacity() * width,
                        have * width);
        buffer_ = std::move(grown);
    }
    int shift = *format == SampleFormat::S24 ? 8 : 0;
    const bool planar = av_->av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format)) != 0;
    for (std::size_t c = 0; c < channels; ++c) {
        switch (*format) {
            case SampleFormat::U8: copy_channel(frame, planar, c, channels, plane_data<std::uint8_t>(buffer_, c) + have, 0); break;
            case SampleFormat::S16: copy_channel(frame, planar, c, channels, plane_data<std::int16_t>(buffer_, c) + have, 0); break;
            case SampleFormat::S24:
            case SampleFormat::S32: copy_channel(frame, planar, c, channels, plane_data<std::int32_t>(buffer_, c) + have, shift); break;
            case SampleFormat::F32: copy_channel(frame, planar, c, channels, plane_data<float>(buffer_, c) + have, 0); break;
            case SampleFormat::F64: copy_channel(frame, planar, c, channels, plane_data<double>(buffer_, c) + have, 0); break;
            default: break;
        }
    }
    // Set after the copies, so the buffer never counts samples that are not yet written.
    buffer_.set_frames(need);
    return {};
}

Result<const AudioBuffer*> FfDecoder::decode(const Packet& packet) {
    // Only the count is cleared; the buffer's shape and capacity remain for append to reuse.
    buffer_.set_frames(0);
    // av_new_packet overwrites the packet's fields, so the previous payload has to be released
    // first.
    av_->av_packet_unref(pkt_.get());
    if (av_->av_new_packet(pkt_.get(), static_cast<int>(packet.data.size())) < 0)
        return tl::unexpected(Error::limit(codec_name(params_.codec) + ": out of memory"));
    if (!packet.data.empty()) std::memcpy(pkt_->data, packet.data.data(), packet.data.size());
    pkt_->pts = packet.pts;
    pkt_->dts = packet.dts;
    pkt_->duration = static_cast<std::int64_t>(packet.dur);
    int ret = av_->avcodec_send_packet(ctx_.get(), pkt_.get());
    if (ret < 0 && ret != AVERROR(EAGAIN)) return tl::unexpected(error_from(ret));
    for (;;) {
        ret = av_->avcodec_receive_frame(ctx_.get(), frame_.get());
        // EAGAIN means FFmpeg wants another packet before it gives more. That is a normal end, so
        // a packet may yield no samples at all.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) return tl::unexpected(error_from(ret));
        auto appended = append(*frame_);
        av_->av_frame_unref(frame_.get());
        if (!appended) return tl::unexpected(appended.error());
    }
    if (options_.trim) {
        // Drop the start trim (with what earlier packets could not give) and the end trim.
        std::uint64_t frames = buffer_.frames();
        // A start trim longer than the packet is spread over several: 1200 against 1024 frames
        // drops all 1024 and carries 176, so the next packet of 1024 keeps 848.
        std::uint64_t start = carry_trim_ + packet.trim_start;
        std::uint64_t drop = std::min(start, frames);
        carry_trim_ = start - drop;
        // Compared with what the start trim left, so the subtraction cannot wrap. With 1024 frames
        // and 176 dropped, an end trim of 100 gives end 924, while 900 exceeds the 848 left and
        // empties the buffer. An excess end trim is not carried over.
        std::uint64_t end = frames - drop > packet.trim_end ? frames - packet.trim_end : drop;
        if (drop > 0 || end < frames) buffer_.trim(static_cast<std::size_t>(drop), static_cast<std::size_t>(end));
    }
    return &buffer_;
}

}  // namespace larkspin::media::ffmpeg
