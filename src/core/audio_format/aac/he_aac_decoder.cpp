/*
 * Decodes AAC packets with libfaad2 into planar float buffers. create opens the library with the
 * stream's configuration, or one built from the codec parameters, and predicts the rate and layout
 * of the first buffer. decode_into_buffer goes by what a packet really decoded to and calls
 * adopt_layout when the buffer does not fit. preferred_mask_ carries the expected speakers from
 * create into later layout changes, and config_bytes_ is kept so that reset can open the library
 * again.
 */
#include "core/audio_format/aac/he_aac_decoder.hpp"

#include <algorithm>
#include <bit>

#include "core/audio_format/aac/channel_layout.hpp"
#include "core/audio_format/aac/faad_handle.hpp"
#include "core/audio_format/aac/program_config.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio_format::aac {

namespace {

constexpr std::string_view kHeAacDecoderLogTarget = "larkspin_core::audio_format::aac";
constexpr std::size_t kInitialCapacity = 2048;
constexpr const char* kNoDecoder = "aac: no decoder for this stream (xHE-AAC, for one)";

struct Opened {
    FaadHandle handle;
    unsigned long rate = 0;      // the library's predicted output rate (0: none)
    unsigned char channels = 0;  // its predicted output channel count (0: none)
};

// The output settings go in before the stream's configuration. The handle stays in a local owner
// until the end, so an early return closes it.
tl::expected<Opened, std::string> open_library(const std::vector<std::uint8_t>& config) {
    FaadHandle handle(NeAACDecOpen());
    if (!handle) return tl::unexpected(std::string("libfaad could not allocate a decoder"));
    NeAACDecConfigurationPtr settings = NeAACDecGetCurrentConfiguration(handle.get());
    // decode_into_buffer reads the library's output as float, so this format and that cast must
    // change together.
    settings->outputFormat = FAAD_FMT_FLOAT;
    // Keeps the library from folding multichannel streams down to stereo.
    settings->downMatrix = 0;
    if (NeAACDecSetConfiguration(handle.get(), settings) == 0) {
        return tl::unexpected(std::string("libfaad refused float output"));
    }
    std::vector<std::uint8_t> bytes = config;  // the library takes a mutable pointer
    Opened opened;
    char rc = NeAACDecInit2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &opened.rate,
                            &opened.channels);
    if (rc < 0) return tl::unexpected("libfaad refused the configuration (" + std::to_string(int{rc}) + ")");
    opened.handle = std::move(handle);
    return opened;
}

// The exact reason goes to the log; the caller gets the same unsupported error for each refusal.
media::Error refused(const std::string& why) {
    log::debug(kHeAacDecoderLogTarget, "aac: stream refused", {{"error", why}});
    return media::Error::unsupported(kNoDecoder);
}

// An ADTS-framed packet holding one raw data block: the block without its
// header. Anything else is taken as a raw data block already.
std::span<const std::uint8_t> raw_data_block(std::span<const std::uint8_t> packet) {
    // The mask leaves out the version bit and the CRC bit, so the test covers the twelve sync bits
    // and the two layer bits, which must be zero.
    if (packet.size() < 7 || packet[0] != 0xFF || (packet[1] & 0xF6) != 0xF0) return packet;
    // The bit is inverted: 0 means that a two-byte CRC follows the seven header bytes.
    bool crc = (packet[1] & 0x01) == 0;
    // The 13-bit length is spread over three bytes and includes the header: low bits 0 in byte 3,
    // 0x20 in byte 4 and 0x7F in byte 5 give 0 + 256 + 3 = 259.
    std::size_t length = (static_cast<std::size_t>(packet[3] & 0x03) << 11) |
                         (static_cast<std::size_t>(packet[4]) << 3) | (packet[5] >> 5);
    std::size_t header = crc ? 9 : 7;
    bool one_block = (packet[6] & 0x03) == 0;
    // Asking for an exact length match makes it unlikely that a raw block which happens to start
    // with the sync bits loses its first bytes.
    if (length != packet.size() || !one_block || packet.size() <= header) return packet;
    return packet.subspan(header);
}

// The WAVE mask bit of a position the library reports, 0 when it has none.
std::uint64_t wave_bit(unsigned char position) {
    switch (position) {
        case FRONT_CHANNEL_CENTER: return media::kFrontCentre;
        case FRONT_CHANNEL_LEFT: return media::kFrontLeft;
        case FRONT_CHANNEL_RIGHT: return media::kFrontRight;
        case SIDE_CHANNEL_LEFT: return media::kSideLeft;
        case SIDE_CHANNEL_RIGHT: return media::kSideRight;
        case BACK_CHANNEL_LEFT: return media::kRearLeft;
        case BACK_CHANNEL_RIGHT: return media::kRearRight;
        case BACK_CHANNEL_CENTER: return media::kRearCentre;
        case LFE_CHANNEL: return media::kLfe;
        default: return 0;
    }
}

// The plane of each decoded channel. The library writes channels in the
// stream's element order (centre first); a positioned buffer keeps its planes
// in mask-bit order, so each channel goes to the plane of its position. When
// the library's positions do not match the layout one to one, channels keep
// their decoded order.
void plan_planes(const media::ChannelsDesc& layout, const NeAACDecFrameInfo& info, std::vector<std::size_t>& plane_of) {
    std::size_t channels = info.channels;
    plane_of.resize(channels);
    // Decoded order is set first and replaced only at the very end, so each early return below
    // leaves a complete mapping.
    for (std::size_t c = 0; c < channels; ++c) plane_of[c] = c;
    if (layout.kind != media::ChannelsDesc::Kind::Positioned || channels > sizeof(info.channel_position)) return;
    std::uint64_t seen = 0;
    std::vector<std::size_t> planned(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        std::uint64_t bit = wave_bit(info.channel_position[c]);
        // Gives up on a position that has no WAVE bit, is not in the layout or was seen before,
        // since two channels would otherwise share a plane or one would have none.
        if (bit == 0 || (layout.mask & bit) == 0 || (seen & bit) != 0) return;
        seen |= bit;
        // The plane number is the count of mask bits below this one: in mask 0b0111 the bit 0b0100
        // has two below it, so its channel goes to plane 2.
        planned[c] = static_cast<std::size_t>(std::popcount(layout.mask & (bit - 1)));
    }
    // A mask bit that no channel claimed would leave its plane unwritten.
    if (seen != layout.mask) return;
    plane_of = std::move(planned);
}

}  // namespace

struct FaadState {
    FaadHandle handle;
    std::vector<std::size_t> plane_of;  // scratch for plan_planes, kept to avoid allocating per packet
};

HeAacDecoder::HeAacDecoder() = default;
HeAacDecoder::~HeAacDecoder() = default;

const media::CodecInfo& HeAacDecoder::codec_info() const {
    static const media::CodecInfo kInfo{media::codec::kAac, "aac", "Advanced Audio Coding", {}};
    return kInfo;
}

media::Result<std::unique_ptr<HeAacDecoder>> HeAacDecoder::create(const media::CodecParams& params,
                                                                   const media::DecoderOptions& options) {
    AudioSpecificConfig config;
    std::vector<std::uint8_t> config_bytes;
    if (!params.extra_data.empty()) {
        auto parsed = parse_audio_specific_config(params.extra_data);
        if (!parsed) return tl::unexpected(refused(parsed.error()));
        config = std::move(*parsed);
        // The library gets the stream's own bytes, because encode_audio_specific_config writes
        // plain configurations and would drop an extension.
        config_bytes = params.extra_data;
    } else {
        if (!params.sample_rate || *params.sample_rate == 0) {
            return tl::unexpected(media::Error::unsupported("aac: sample rate is required"));
        }
        std::size_t channels = params.channels ? params.channels->count() : 0;
        // The parameters name no object type, so low complexity is assumed. An unknown channel
        // count arrives as 0 and gives channel configuration 0.
        config = make_audio_specific_config(kAotLowComplexity, *params.sample_rate, channel_config_for_count(channels));
        config_bytes = encode_audio_specific_config(config);
    }

    auto opened = open_library(config_bytes);
    if (!opened) return tl::unexpected(refused(opened.error()));

    std::unique_ptr<HeAacDecoder> decoder(new HeAacDecoder());
    decoder->config_bytes_ = std::move(config_bytes);
    decoder->state_ = std::make_unique<FaadState>();
    decoder->state_->handle = std::move(opened->handle);
    decoder->options_ = options;
    // A program configuration takes precedence over the channel configuration. Without a valid
    // mask the preference stays empty and plain_layout decides.
    decoder->preferred_mask_ =
        config.pce ? layout_mask(config.pce->speaker_layout()) : layout_mask(speaker_layout_for_config(config.channel_config));

    // The library's prediction comes first because band replication can double the core's rate,
    // such as 22050 to 44100.
    std::uint32_t rate = opened->rate != 0 ? static_cast<std::uint32_t>(opened->rate)
                         : params.sample_rate && *params.sample_rate != 0 ? *params.sample_rate
                                                                         : config.sampling_frequency;
    media::ChannelsDesc layout;
    std::size_t predicted = opened->channels;
    // Parametric stereo rides on a mono core, so the channel configuration would suggest one
    // channel where two come out.
    if (config.ps) {
        layout = plain_layout(2);
    } else if (predicted != 0) {
        auto& preferred = decoder->preferred_mask_;
        // The mask counts only if it has as many bits as there are predicted channels: a
        // six-speaker mask with two channels falls back to plain stereo.
        layout = preferred && static_cast<std::size_t>(std::popcount(*preferred)) == predicted
                     ? media::ChannelsDesc::positioned(*preferred)
                     : plain_layout(predicted);
    } else if (params.channels) {
        layout = *params.channels;
    }

    decoder->params_ = params;
    decoder->params_.sample_rate = rate;
    // Copied before the move below; params_ and buffer_ have to describe the same format, here and
    // in adopt_layout.
    decoder->params_.channels = layout;
    decoder->buffer_ = media::AudioBuffer(media::SampleFormat::F32, rate, std::move(layout), kInitialCapacity);
    decoder->state_->plane_of.reserve(8);
    return decoder;
}

// A fresh library state drops what the old one carried over between packets. The buffer, the
// preferred mask and the produced-output flag stay as they are.
void HeAacDecoder::reset() {
    // The configuration opened once already; should it fail now, the old state
    // stays rather than leaving the decoder without one.
    auto opened = open_library(config_bytes_);
    if (opened) state_->handle = std::move(opened->handle);
}

media::Result<const media::AudioBuffer*> HeAacDecoder::decode(const media::Packet& packet) {
    buffer_.set_frames(0);
    auto result = decode_into_buffer(packet);
    // Decoding can fail after the frame count was set, so it is cleared again and a failed packet
    // leaves no frames behind.
    if (!result) buffer_.set_frames(0);
    return result;
}

void HeAacDecoder::adopt_layout(std::uint32_t rate, std::size_t channels, std::size_t frames,
                                std::span<const std::uint8_t> raw_block) {
    // An element at the head of the block can name the speakers anew. One without a valid mask
    // leaves the earlier preference in force.
    if (auto pce = leading_program_config(raw_block)) {
        if (auto mask = layout_mask(pce->speaker_layout())) preferred_mask_ = mask;
    }
    media::ChannelsDesc layout = preferred_mask_ && static_cast<std::size_t>(std::popcount(*preferred_mask_)) == channels
                                     ? media::ChannelsDesc::positioned(*preferred_mask_)
                                     : plain_layout(channels);
    params_.sample_rate = rate;
    params_.channels = layout;
    buffer_ = media::AudioBuffer(media::SampleFormat::F32, rate, std::move(layout), std::max(frames, kInitialCapacity));
}

media::Result<const media::AudioBuffer*> HeAacDecoder::decode_into_buffer(const media::Packet& packet) {
    if (packet.data.empty()) return tl::unexpected(media::Error::decode("aac: empty packet"));
    auto raw = raw_data_block(packet.data);

    NeAACDecFrameInfo info{};
    void* samples = NeAACDecDecode(state_->handle.get(), &info, const_cast<std::uint8_t*>(raw.data()),
                                   static_cast<unsigned long>(raw.size()));
    if (info.error != 0 || (samples == nullptr && info.samples > 0)) {
        const char* why = info.error != 0 ? NeAACDecGetErrorMessage(info.error) : "no samples returned";
        log::debug(kHeAacDecoderLogTarget, "aac: packet refused", {{"error", why ? why : "unknown"}});
        return tl::unexpected(media::Error::decode("aac: malformed packet"));
    }
    std::size_t channels = info.channels;
    if (channels == 0) return tl::unexpected(media::Error::decode("aac: packet decoded to no channels"));
    // The library counts samples over all channels: 4096 samples in two channels are 2048 frames.
    std::size_t frames = info.samples / channels;
    auto rate = static_cast<std::uint32_t>(info.samplerate);

    if (rate != buffer_.rate() || channels != buffer_.channel_count() || buffer_.capacity() < frames) {
        // A buffer that is merely too small is replaced quietly. A new rate or channel count is
        // reported once audio has gone out; before that it just corrects the prediction made in
        // create.
        bool changed = rate != buffer_.rate() || channels != buffer_.channel_count();
        adopt_layout(rate, channels, frames, raw);
        if (changed && produced_output_) return tl::unexpected(media::Error::reset_required());
    }

    produced_output_ = true;
    buffer_.set_frames(frames);
    // Worked out per packet, because the library reports the channel positions with each one, and
    // after adopt_layout, because the layout may have changed.
    plan_planes(buffer_.channels(), info, state_->plane_of);
    const auto* interleaved = static_cast<const float*>(samples);
    for (std::size_t c = 0; c < channels; ++c) {
        auto plane = buffer_.plane<float>(state_->plane_of[c]);
        if (plane.empty()) return tl::unexpected(media::Error::decode("aac: missing audio plane"));
        // Channel c of frame k sits at c + k * channels, so in stereo channel 1 takes samples 1,
        // 3, 5 and so on.
        for (std::size_t k = 0; k < frames; ++k) plane[k] = interleaved[c + k * channels];
    }

    if (options_.trim) {
        std::size_t start = std::min<std::size_t>(packet.trim_start, frames);
        // The end trim is limited to what the start trim leaves, so the range cannot turn round:
        // 1024 frames with trims of 1000 and 100 give an end trim of 24 and the empty range 1000
        // to 1000.
        std::size_t end_trim = std::min<std::size_t>(packet.trim_end, frames - start);
        buffer_.trim(start, frames - end_trim);
    }
    // Points at the member buffer, which the next decode empties and fills again, so the caller
    // must be done with it by then.
    return &buffer_;
}

}  // namespace larkspin::audio_format::aac
