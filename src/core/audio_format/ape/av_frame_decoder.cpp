// libavcodec's Monkey's Audio decoder behind the frame decoder interface. The
// decoder expects each frame as one packet: the block count and the byte skip as
// two little-endian 32-bit words, then the frame's bytes from the 32-bit word in
// which the frame starts (the frames form one stream of such words).
#include <algorithm>
#include <cstring>

#include "core/audio_format/ape/frame_decoder.hpp"
#include "core/media/ffmpeg/av_handles.hpp"
#include "core/media/ffmpeg/av_library.hpp"

namespace larkspin::audio_format::ape {

namespace {

using media::ffmpeg::AvCodecContext;
using media::ffmpeg::AvFrame;
using media::ffmpeg::AvLibrary;
using media::ffmpeg::AvPacket;

constexpr std::size_t kPacketHead = 8;
// The PCM of the largest frame an encoder writes: 1 179 648 blocks of 24-bit
// stereo, about 7 MB.
constexpr std::uint64_t kPcmReservedAtMost = 8 * 1024 * 1024;

std::string av_error_text(const AvLibrary& av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    return text;
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class AvFrameDecoder final : public FrameDecoder {
public:
    AvFrameDecoder(const AvLibrary& av, AvCodecContext context, std::uint16_t bits)
        : av_(av), context_(std::move(context)), bits_(bits), packet_(av.av_packet_alloc()), frame_(av.av_frame_alloc()) {}

    bool allocated() const { return packet_ && frame_; }

    tl::expected<std::vector<std::uint8_t>, std::string> decode(std::span<const std::uint8_t> bytes,
                                                                std::uint32_t skip, std::uint64_t blocks) override {
        if (blocks == 0 || blocks > INT32_MAX / 2 || skip > 3) return tl::unexpected(std::string("invalid frame request"));
        // The decoder reads whole 32-bit words; a frame that ends inside a word is
        // padded with zeros rather than cut.
        std::size_t payload = (bytes.size() + 3) & ~std::size_t{3};
        if (payload + kPacketHead > INT32_MAX) return tl::unexpected(std::string("frame too large"));
        av_.av_packet_unref(packet_.get());
        int rc = av_.av_new_packet(packet_.get(), static_cast<int>(payload + kPacketHead));
        if (rc < 0) return tl::unexpected(av_error_text(av_, rc));
        std::uint8_t* data = packet_->data;
        put_le32(data, static_cast<std::uint32_t>(blocks));
        put_le32(data + 4, skip);
        if (!bytes.empty()) std::memcpy(data + kPacketHead, bytes.data(), bytes.size());
        std::memset(data + kPacketHead + bytes.size(), 0, payload - bytes.size());

        const std::size_t channels = static_cast<std::size_t>(context_->ch_layout.nb_channels);
        const std::size_t width = bits_ / 8;
        std::vector<std::uint8_t> pcm;
        // The block count is the file's claim: room for it is made only up to
        // the largest frame an encoder writes, and past that as samples arrive.
        pcm.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(blocks * channels * width, kPcmReservedAtMost)));

        rc = av_.avcodec_send_packet(context_.get(), packet_.get());
        if (rc < 0) return fail(rc);
        for (;;) {
            rc = av_.avcodec_receive_frame(context_.get(), frame_.get());
            if (rc == AVERROR(EAGAIN)) break;
            if (rc < 0) return fail(rc);
            append_frame(pcm, channels, width);
            av_.av_frame_unref(frame_.get());
        }
        return pcm;
    }

private:
    tl::unexpected<std::string> fail(int rc) {
        // The decoder's state after an error is not to be trusted for the next frame.
        av_.avcodec_flush_buffers(context_.get());
        return tl::unexpected(av_error_text(av_, rc));
    }

    void append_frame(std::vector<std::uint8_t>& pcm, std::size_t channels, std::size_t width) const {
        const auto frames = static_cast<std::size_t>(frame_->nb_samples);
        std::size_t at = pcm.size();
        pcm.resize(at + frames * channels * width);
        std::uint8_t* out = pcm.data() + at;
        for (std::size_t k = 0; k < frames; ++k) {
            for (std::size_t c = 0; c < channels; ++c) {
                const std::uint8_t* plane = frame_->extended_data[c];
                switch (frame_->format) {
                    case AV_SAMPLE_FMT_U8P: *out++ = plane[k]; break;
                    case AV_SAMPLE_FMT_S16P: {
                        std::int16_t v;
                        std::memcpy(&v, plane + 2 * k, 2);
                        auto u = static_cast<std::uint16_t>(v);
                        *out++ = static_cast<std::uint8_t>(u);
                        *out++ = static_cast<std::uint8_t>(u >> 8);
                        break;
                    }
                    default: {  // S32P: 24-bit samples sit in the top bits
                        std::int32_t v;
                        std::memcpy(&v, plane + 4 * k, 4);
                        auto u = static_cast<std::uint32_t>(width == 3 ? v >> 8 : v);
                        for (std::size_t b = 0; b < width; ++b) *out++ = static_cast<std::uint8_t>(u >> (8 * b));
                        break;
                    }
                }
            }
        }
    }

    const AvLibrary& av_;
    AvCodecContext context_;
    std::uint16_t bits_;
    AvPacket packet_;
    AvFrame frame_;
};

tl::expected<std::unique_ptr<FrameDecoder>, std::string> make_av_frame_decoder(const FrameDecoderParams& p) {
    const auto& loaded = media::ffmpeg::av_library();
    if (!loaded) return tl::unexpected(loaded.error());
    const AvLibrary& av = *loaded;
    const AVCodec* codec = av.avcodec_find_decoder(AV_CODEC_ID_APE);
    if (!codec) return tl::unexpected(std::string("no Monkey's Audio decoder in libavcodec"));
    AvCodecContext context(av.avcodec_alloc_context3(codec));
    if (!context) return tl::unexpected(av_error_text(av, AVERROR(ENOMEM)));
    av.av_channel_layout_default(&context->ch_layout, p.channels);
    context->sample_rate = static_cast<int>(p.sample_rate);
    context->bits_per_coded_sample = p.bits_per_sample;
    context->thread_count = 1;
    // The decoder's own complaints would reach the log from a detached thread,
    // possibly while the process is ending; the frame's error text is enough.
    context->log_level_offset = AV_LOG_DEBUG - AV_LOG_PANIC;
    context->extradata = static_cast<std::uint8_t*>(av.av_mallocz(6 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) return tl::unexpected(av_error_text(av, AVERROR(ENOMEM)));
    context->extradata_size = 6;
    const std::uint16_t words[3] = {p.version, p.compression_level, p.format_flags};
    for (int i = 0; i < 3; ++i) {
        context->extradata[2 * i] = static_cast<std::uint8_t>(words[i]);
        context->extradata[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    int rc = av.avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0) return tl::unexpected(av_error_text(av, rc));
    // 32-bit samples would come out in a format the PCM writer does not know.
    if (p.bits_per_sample != 8 && p.bits_per_sample != 16 && p.bits_per_sample != 24) {
        return tl::unexpected(std::string("unsupported bits per sample"));
    }
    auto decoder = std::make_unique<AvFrameDecoder>(av, std::move(context), p.bits_per_sample);
    if (!decoder->allocated()) return tl::unexpected(av_error_text(av, AVERROR(ENOMEM)));
    return decoder;
}

}  // namespace

FrameDecoderFactory av_frame_decoder_factory() { return &make_av_frame_decoder; }

}  // namespace larkspin::audio_format::ape
