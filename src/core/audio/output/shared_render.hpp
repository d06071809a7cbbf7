#pragma once
// The body of the shared-mode data callback: one device buffer filled from the
// sample ring, with volume, headroom, pause, flush and format conversion.
#include <cstddef>
#include <cstdint>

#include "core/audio/output/sample_format.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"

namespace larkspin::output {

// Device sample formats the shared-mode output can play.
enum class DeviceSampleFormat : std::uint8_t { F32, F64, S16, U16, S24In32, S32 };

// Headroom applied when normalising is on.
inline constexpr float kNormalizeHeadroom = 0.707F;

// Bytes of one sample in `f`.
std::size_t sample_bytes(DeviceSampleFormat f) noexcept;
// What PlaybackState::sample_kind records for `f` (64-bit float has no name: unknown).
OutputSampleFormat recorded_format(DeviceSampleFormat f) noexcept;

// Fills `samples` samples of `format` at `out` (suitably aligned), interleaved
// frames of `channels` samples. Runs on the audio thread: reads the shared
// settings once, allocates nothing, takes no lock, never logs. Paused: silence
// and the ring stays as it is. Flushing: the ring is emptied and silence played.
// Otherwise each frame takes a whole frame from the ring when one is there
// (silence when not; the next frame tries again), so every sample stays on its
// channel, and the number taken is added to `output_samples` once, after which a
// producer waiting for room is woken.
void render_shared_block(audio::PlaybackState& state, audio::RingConsumer& ring, DeviceSampleFormat format,
                         std::uint16_t channels, void* out, std::size_t samples) noexcept;

}  // namespace larkspin::output
