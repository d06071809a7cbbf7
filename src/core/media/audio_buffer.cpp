/*
 * Keeps all planes in one zeroed block, cuts the valid range down in place and converts it to
 * interleaved floats. Plane starts lie a full capacity apart however few frames are valid, and the
 * constructor, trim and the conversion all rely on that spacing. A new buffer has no valid frames,
 * so trim and conversion yield nothing until set_frames is called.
 */
#include "core/media/audio_buffer.hpp"

#include <cstring>

namespace larkspin::media {

AudioBuffer::AudioBuffer(SampleFormat format, std::uint32_t rate, ChannelsDesc channels, std::size_t capacity)
    : format_(format), rate_(rate), channels_(std::move(channels)), capacity_(capacity) {
    planes_ = channels_.count();
    std::size_t bytes = planes_ * capacity_ * bytes_per_stored_sample(format_);
    // Rounded up to whole 64-bit words: 3 planes of 5 S16 frames take 30 bytes, so (30 + 7) / 8 =
    // 4 words.
    storage_.assign((bytes + 7) / 8, 0);
}

void AudioBuffer::trim(std::size_t start, std::size_t end) {
    // Bounded by the valid frames, not the capacity; a start at or beyond that end empties the
    // buffer.
    end = std::min(end, frames_);
    if (start >= end) {
        frames_ = 0;
        return;
    }
    std::size_t width = bytes_per_stored_sample(format_);
    if (start > 0) {
        auto* base = reinterpret_cast<std::uint8_t*>(storage_.data());
        for (std::size_t c = 0; c < planes_; ++c) {
            std::uint8_t* plane = base + c * capacity_ * width;
            // The ranges may overlap, which memcpy forbids: trim(2, 10) moves 8 frames down by 2.
            std::memmove(plane, plane + start * width, (end - start) * width);
        }
    }
    frames_ = end - start;
}

namespace {

// `T` must be the stored type of the buffer's format, since plane() only reinterprets the bytes.
// Frame f of channel c lands at f * channels + c after what `out` already held: stereo frame 3,
// channel 1 is at 7.
template <typename T, typename Convert>
void interleave(const AudioBuffer& buf, std::vector<float>& out, Convert convert) {
    std::size_t channels = buf.channel_count();
    std::size_t frames = buf.frames();
    std::size_t base = out.size();
    out.resize(base + frames * channels);
    float* dst = out.data() + base;
    for (std::size_t c = 0; c < channels; ++c) {
        const T* src = buf.plane<T>(c).data();
        for (std::size_t f = 0; f < frames; ++f) dst[f * channels + c] = convert(src[f]);
    }
}

}  // namespace

void AudioBuffer::append_interleaved_f32(std::vector<float>& out) const {
    switch (format_) {
        case SampleFormat::U8:
            interleave<std::uint8_t>(*this, out, [](std::uint8_t s) { return (static_cast<float>(s) - 128.0f) / 128.0f; });
            break;
        case SampleFormat::S8:
            interleave<std::int8_t>(*this, out, [](std::int8_t s) { return static_cast<float>(s) / 128.0f; });
            break;
        case SampleFormat::U16:
            interleave<std::uint16_t>(*this, out, [](std::uint16_t s) { return (static_cast<float>(s) - 32768.0f) / 32768.0f; });
            break;
        case SampleFormat::S16:
            interleave<std::int16_t>(*this, out, [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
            break;
        case SampleFormat::U24:
            // The top byte of the stored word is masked off before centring: 0x800000 gives 0.
            interleave<std::uint32_t>(*this, out, [](std::uint32_t s) {
                return static_cast<float>(static_cast<double>(s & 0xFFFFFF) - 8388608.0) / 8388608.0f;
            });
            break;
        case SampleFormat::S24:
            // Nothing is masked here, so the stored value must be sign-extended to 32 bits.
            interleave<std::int32_t>(*this, out, [](std::int32_t s) { return static_cast<float>(s) / 8388608.0f; });
            break;
        case SampleFormat::U32:
            // Centred in double: as a float, 2147483649 would round to 2147483648 and the step
            // would vanish.
            interleave<std::uint32_t>(*this, out, [](std::uint32_t s) {
                return static_cast<float>((static_cast<double>(s) - 2147483648.0) / 2147483648.0);
            });
            break;
        case SampleFormat::S32:
            interleave<std::int32_t>(*this, out, [](std::int32_t s) { return static_cast<float>(static_cast<double>(s) / 2147483648.0); });
            break;
        case SampleFormat::F32:
            interleave<float>(*this, out, [](float s) { return s; });
            break;
        case SampleFormat::F64:
            interleave<double>(*this, out, [](double s) { return static_cast<float>(s); });
            break;
    }
}

}  // namespace larkspin::media
