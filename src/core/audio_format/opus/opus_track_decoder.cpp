/*
 * Turns Opus packets into planar float audio through one libopus multistream state. create()
 * parses the extra data and builds the state before it constructs the decoder, so a refused header
 * never yields an object. decode() fills the interleaved scratch_, splits it into the planes of
 * buffer_ and then trims; the pointer it returns refers to that member, so the next decode()
 * overwrites the audio. pre_skip_left_ carries over from packet to packet, which is why packets
 * must come in stream order and reset() belongs between a seek and the next packet.
 */
#include "core/audio_format/opus/opus_track_decoder.hpp"

#include <opus/opus_multistream.h>

#include <algorithm>

#include "core/audio_format/opus/error_text.hpp"
#include "core/audio_format/opus/opus_head.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio_format::opus {

namespace {

constexpr std::string_view kOpusTrackDecoderLogTarget = "larkspin_core::audio_format::opus";

struct CreatedState {
    OpusState state;
    OpusSetup setup;
};

// Parses the header and builds the libopus state, with the header's output gain
// applied when libopus takes it.
media::Result<CreatedState> create_state(const media::CodecParams& params) {
    auto setup = parse_opus_head(params.extra_data);
    if (!setup) return tl::unexpected(setup.error());

    int err = OPUS_OK;
    // libopus copies the mapping table into its own state, so setup->mapping only has to outlive
    // this call.
    OpusState state(opus_multistream_decoder_create(static_cast<opus_int32>(kOutputRate), setup->channels,
                                                    setup->streams, setup->coupled_streams, setup->mapping.data(),
                                                    &err));
    if (!state || err != OPUS_OK) {
        state.reset();
        return tl::unexpected(media::Error::decode(error_text(err)));
    }
    // The control takes the header's own 1/256 dB unit, so the value passes unconverted: -768
    // lowers the output by 3 dB. A new state already plays at unity, which makes 0 a case without
    // a call.
    if (setup->output_gain != 0) {
        int gain = setup->output_gain;
        int rc = opus_multistream_decoder_ctl(state.get(), OPUS_SET_GAIN_REQUEST, static_cast<opus_int32>(gain));
        if (rc != OPUS_OK) {
            log::warn(kOpusTrackDecoderLogTarget, "opus: header output gain refused, playing at unity",
                      {{"gain", gain}, {"reason", error_text(rc)}});
        }
    }
    return CreatedState{std::move(state), std::move(*setup)};
}

}  // namespace

void OpusStateDeleter::operator()(OpusMSDecoder* state) const noexcept { opus_multistream_decoder_destroy(state); }

const media::CodecInfo& OpusTrackDecoder::info() {
    static const media::CodecInfo kInfo{media::codec::kOpus, "opus", "Opus", {}};
    return kInfo;
}

media::Result<std::unique_ptr<media::Decoder>> OpusTrackDecoder::create(const media::CodecParams& params,
                                                                         const media::DecoderOptions& options) {
    auto created = create_state(params);
    if (!created) return tl::unexpected(created.error());
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<media::Decoder> decoder(new OpusTrackDecoder(params, options, std::move(created->state),
                                                                 created->setup.channels, created->setup.pre_skip,
                                                                 std::move(created->setup.layout)));
    return decoder;
}

// scratch_ gets its full size once, 2 x 5760 = 11520 floats for stereo, so decoding never has to
// grow it.
OpusTrackDecoder::OpusTrackDecoder(media::CodecParams params, media::DecoderOptions options, OpusState state,
                                   std::uint8_t channels, std::uint32_t pre_skip, media::ChannelsDesc layout)
    : params_(std::move(params)),
      options_(options),
      state_(std::move(state)),
      channels_(channels),
      pre_skip_left_(pre_skip),
      scratch_(static_cast<std::size_t>(channels) * kMaxPacketFrames, 0.0f),
      buffer_(media::SampleFormat::F32, kOutputRate, std::move(layout), kMaxPacketFrames) {}

const media::CodecInfo& OpusTrackDecoder::codec_info() const { return info(); }

void OpusTrackDecoder::reset() {
    // A failed re-creation keeps the old state: decoding goes on, only with
    // history that a seek made stale.
    auto created = create_state(params_);
    if (!created) return;
    state_ = std::move(created->state);
    // From here on only a packet's own trim_start removes frames at the front.
    pre_skip_left_ = 0;
}

media::Result<const media::AudioBuffer*> OpusTrackDecoder::decode(const media::Packet& packet) {
    // Emptied before the attempt and again after a failure, since decode_into_buffer() sets the
    // frame count before its last check can fail. last_decoded() therefore shows no frames from a
    // refused packet.
    buffer_.set_frames(0);
    auto result = decode_into_buffer(packet);
    if (!result) buffer_.set_frames(0);
    return result;
}

media::Result<const media::AudioBuffer*> OpusTrackDecoder::decode_into_buffer(const media::Packet& packet) {
    // libopus reads a packet of length zero as a lost one and would invent concealment audio
    // instead of reporting an error.
    if (packet.data.empty()) return tl::unexpected(media::Error::decode("opus: empty packet"));

    // The frame limit counts samples per channel, not floats. A packet that decodes to more than
    // 5760 frames comes back as a negative error code; the final 0 turns off forward error
    // correction.
    int decoded = opus_multistream_decode_float(state_.get(), packet.data.data(),
                                                static_cast<opus_int32>(packet.data.size()), scratch_.data(),
                                                static_cast<int>(kMaxPacketFrames), 0);
    if (decoded < 0) return tl::unexpected(media::Error::decode(error_text(decoded)));
    auto frames = std::min(static_cast<std::size_t>(decoded), kMaxPacketFrames);

    buffer_.set_frames(frames);
    for (std::size_t c = 0; c < channels_; ++c) {
        auto plane = buffer_.plane<float>(c);
        if (plane.empty()) return tl::unexpected(media::Error::decode("opus: missing audio plane"));
        // In stereo, frame 2 of channel 1 sits at scratch_[1 + 2 * 2], index 5.
        for (std::size_t k = 0; k < frames; ++k) plane[k] = scratch_[c + k * channels_];
    }

    // A pre-skip longer than a packet is spread over several: with 3840 frames left and packets of
    // 960, start is 960 and 2880 remain. Without the trim option the count stays untouched and the
    // frames are delivered whole.
    if (options_.trim) {
        // A start trim that already covers the pre-skip is not added to it.
        std::size_t start = std::min<std::size_t>(std::max<std::uint32_t>(packet.trim_start, pre_skip_left_), frames);
        std::size_t end_trim = std::min<std::size_t>(packet.trim_end, frames);
        // start can exceed what is left when trim_start is the larger value, and the unsigned
        // subtraction would then wrap: 312 left and a start of 500 must give 0.
        pre_skip_left_ = pre_skip_left_ > start ? pre_skip_left_ - static_cast<std::uint32_t>(start) : 0;
        buffer_.trim(start, frames - end_trim);
    }
    return &buffer_;
}

}  // namespace larkspin::audio_format::opus
