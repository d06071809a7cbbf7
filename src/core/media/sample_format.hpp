#pragma once
#include <cstddef>
#include <cstdint>

namespace larkspin::media {

// Sample formats of decoded buffers. 24-bit samples are held in 32-bit words
// (signed ones sign-extended), so every format is a plain arithmetic type.
enum class SampleFormat : std::uint8_t { U8, U16, U24, U32, S8, S16, S24, S32, F32, F64 };

inline std::size_t bytes_per_stored_sample(SampleFormat f) {
    switch (f) {
        case SampleFormat::U8:
        case SampleFormat::S8: return 1;
        case SampleFormat::U16:
        case SampleFormat::S16: return 2;
        case SampleFormat::F64: return 8;
        default: return 4;
    }
}

}  // namespace larkspin::media
