#pragma once
// Plane addresses of an audio buffer computed from its first plane, in bytes of
// the stored type (T must be the stored type of the buffer's format).
#include <cstddef>
#include <cstdint>

#include "core/media/audio_buffer.hpp"

namespace larkspin::media::ffmpeg {

template <typename T>
T* plane_data(AudioBuffer& buffer, std::size_t channel) {
    auto* base = reinterpret_cast<std::uint8_t*>(buffer.plane<T>(0).data());
    return reinterpret_cast<T*>(base + channel * buffer.capacity() * sizeof(T));
}

template <typename T>
const T* plane_data(const AudioBuffer& buffer, std::size_t channel) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(buffer.plane<T>(0).data());
    return reinterpret_cast<const T*>(base + channel * buffer.capacity() * sizeof(T));
}

}  // namespace larkspin::media::ffmpeg
