/*
 * Hands a period of float samples to the converter for the stream's sample format; only the 16-bit
 * path draws on the caller's dither state, the other three leave it untouched.
 */
#include "core/audio/exclusive/pcm_pack.hpp"

namespace larkspin::exclusive {

void pack_pcm(std::span<const float> in, ExclusiveSampleFormat format, std::span<std::uint8_t> out,
              output::TpdfDither& dither) noexcept {
    switch (format) {
        case ExclusiveSampleFormat::F32: output::pack_f32_le(in, out); return;
        case ExclusiveSampleFormat::S24_3LE: output::pack_s24_3le(in, out); return;
        case ExclusiveSampleFormat::S24_4LE: output::pack_s24_4le(in, out); return;
        case ExclusiveSampleFormat::S16_LE: output::pack_s16_le(in, out, dither); return;
    }
}

}  // namespace larkspin::exclusive
