#pragma once
// The live spectrum: the track playback loop hands every output block to
// `LiveSpectrum::push_block`, which keeps a mono history, runs a 4096-point FFT
// about every 33 ms of audio (never more than once per 1024-sample hop), folds
// it into 48 logarithmic bands from 30 Hz to 16 kHz and emits "player:spectrum"
// {"bands", "delay_ms"}. No thread of its own; the call never blocks.
//
// One analyser belongs to one run of the track playback loop on the decoder
// thread. After construction it allocates only the payload of an emitted frame
// (and grows the history if a block is unusually large); it takes no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::dsp {
class Fft;
}

namespace larkspin::audio {

struct PlaybackState;

inline constexpr std::size_t kSpectrumBands = 48;
inline constexpr std::size_t kSpectrumFftSize = 4096;
inline constexpr std::size_t kSpectrumHop = 1024;
inline constexpr float kSpectrumReferenceFloor = 40.0F;

// Emits one interface event to every window; failures are dropped by the callee.
// The engine's `EngineHooks::emit` has this shape.
using SpectrumEmit = std::function<void(std::string_view name, std::string payload_json)>;

class LiveSpectrum {
public:
    // Plans the FFT and allocates every buffer once. When the FFT cannot be
    // planned the analyser still runs and re-emits its last frame, logging once.
    LiveSpectrum();
    LiveSpectrum(LiveSpectrum&&) noexcept;
    LiveSpectrum& operator=(LiveSpectrum&&) noexcept;
    LiveSpectrum(const LiveSpectrum&) = delete;
    LiveSpectrum& operator=(const LiveSpectrum&) = delete;
    ~LiveSpectrum();

    // Takes one block of final output samples (interleaved, `channels` per frame)
    // just before they go into the ring. `queued_samples` counts the interleaved
    // samples in the ring not yet played. Reads only the visualizer flag of
    // `engine_state`; emits through `app`. Decoder thread only.
    void push_block(std::span<const float> block, std::uint32_t channels, float sample_rate,
                    std::uint64_t queued_samples, const PlaybackState& engine_state, const SpectrumEmit& app);

    // Forgets the mono history and starts the next frame unsmoothed; the loop
    // calls it after a seek so that no frame mixes audio from both sides of a jump.
    void reset_history() noexcept;

    // The display values last computed, lowest band first (0..1).
    const std::array<float, kSpectrumBands>& output() const noexcept { return output_; }
    // The adaptive full-scale reference, in unnormalised FFT magnitude units.
    float reference() const noexcept { return reference_; }

private:
    static constexpr std::uint64_t kNever = UINT64_MAX;

    void analyse(float sample_rate, std::uint64_t interval);
    void emit(std::size_t block_len, std::uint32_t channels, float sample_rate, std::uint64_t queued_samples,
              const SpectrumEmit& app) const;

    std::vector<float> mono_;  // not yet consumed, oldest first; room for 8192 kept
    std::vector<float> window_;
    std::array<float, kSpectrumBands> output_{};
    std::array<float, kSpectrumBands> magnitude_{};
    std::array<float, kSpectrumBands> power_{};
    std::unique_ptr<dsp::Fft> fft_;
    std::string fft_error_;
    bool fft_error_logged_ = false;
    std::uint64_t since_emit_ = kNever;
    float reference_ = kSpectrumReferenceFloor;
};

}  // namespace larkspin::audio
