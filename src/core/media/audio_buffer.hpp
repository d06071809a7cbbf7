#pragma once
// The decoders' output: planar samples of one format, with the signal's rate and
// channel description. Capacity is fixed at creation so a decoder can reuse one
// buffer for every packet.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/media/channels_desc.hpp"
#include "core/media/sample_format.hpp"

namespace larkspin::media {

class AudioBuffer {
public:
    AudioBuffer() = default;
    AudioBuffer(SampleFormat format, std::uint32_t rate, ChannelsDesc channels, std::size_t capacity);

    SampleFormat format() const { return format_; }
    std::uint32_t rate() const { return rate_; }
    const ChannelsDesc& channels() const { return channels_; }
    std::size_t channel_count() const { return planes_; }
    std::size_t frames() const { return frames_; }
    std::size_t capacity() const { return capacity_; }

    // Sets the number of valid frames (at most the capacity).
    void set_frames(std::size_t frames) { frames_ = frames < capacity_ ? frames : capacity_; }

    // Plane `c` over the whole capacity, as the stored type of the format (uint8_t
    // for U8, int16_t for S16, int32_t for S24/S32, uint32_t for U24/U32, float,
    // double …). An absent plane is an empty span.
    template <typename T>
    std::span<T> plane(std::size_t c) {
        if (c >= planes_) return {};
        return {reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(storage_.data()) + c * capacity_ * bytes_per_stored_sample(format_)),
                capacity_};
    }
    template <typename T>
    std::span<const T> plane(std::size_t c) const {
        if (c >= planes_) return {};
        return {reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(storage_.data()) +
                                          c * capacity_ * bytes_per_stored_sample(format_)),
                capacity_};
    }

    // Keeps frames [start, end) of every plane, moved to the front.
    void trim(std::size_t start, std::size_t end);

    // Appends the valid frames to `out` as interleaved 32-bit floats with the
    // standard conversion of each format (integers scaled to [-1, 1)).
    void append_interleaved_f32(std::vector<float>& out) const;

private:
    SampleFormat format_ = SampleFormat::F32;
    std::uint32_t rate_ = 0;
    ChannelsDesc channels_;
    std::size_t planes_ = 0;
    std::size_t capacity_ = 0;
    std::size_t frames_ = 0;
    std::vector<std::uint64_t> storage_;  // 8-byte aligned for every stored type
};

}  // namespace larkspin::media
