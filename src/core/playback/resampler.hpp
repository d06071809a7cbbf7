#pragma once
// Sample-rate conversion of the playback stream: interleaved 32-bit float frames
// from the rate at which they are to be played to the output device's rate, at a
// fixed ratio. Input is converted in whole chunks of `kChunkFrames` frames; the
// output lags the input by up to one chunk plus `delay_frames()` until `flush`
// drains the tail at the end of a track, after which exactly
// round(input x out / in) + delay frames have been produced.
//
// Owned and called by one thread (the decoder thread). Nothing allocates after
// `create` except growing the caller's `out` vector.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::playback {

class Resampler {
public:
    static constexpr std::uint64_t kChunkFrames = 1024;

    // No resampler (nullopt) for equal rates: the caller passes samples through.
    // Fails with "fft converter init: " and the reason for a rate of 0, no
    // channels, or transform lengths too large to hold.
    static tl::expected<std::optional<Resampler>, std::string> create(std::uint32_t input_rate,
                                                                      std::uint32_t output_rate,
                                                                      std::uint64_t channels);

    Resampler(Resampler&&) noexcept;
    Resampler& operator=(Resampler&&) noexcept;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    // Queues interleaved `samples` and appends the output of every whole chunk now
    // available to `out`. The converter cannot fail once built, so this always
    // succeeds; the result type is kept for callers that treat every step alike.
    tl::expected<void, std::string> process(std::span<const float> samples, std::vector<float>& out);

    // End of input: pushes silence through until the last real frame and the
    // converter's delay are out, then cuts the output to exactly expected + delay
    // frames (never shortening `out` below its length on entry). Does nothing
    // when no frame was received. A second flush counts the first one's silence as
    // input, so the stream flushes once per end of input.
    tl::expected<void, std::string> flush(std::vector<float>& out);

    // After a seek: clears the converter's history, the queued input and the
    // counters. Capacities stay.
    void reset() noexcept;

    // Leading output frames that belong to the converter's delay.
    std::uint64_t delay_frames() const noexcept;
    std::uint64_t channels() const noexcept { return channels_; }
    std::uint32_t input_rate() const noexcept { return input_rate_; }
    std::uint32_t output_rate() const noexcept { return output_rate_; }
    // Frames received by process / produced, since creation or reset.
    std::uint64_t input_frames() const noexcept { return input_frames_; }
    std::uint64_t output_frames() const noexcept { return output_frames_; }
    // Frames per transform block on either side of the converter.
    std::uint64_t transform_input_frames() const noexcept;
    std::uint64_t transform_output_frames() const noexcept;

private:
    class Converter;
    Resampler(std::unique_ptr<Converter> converter, std::uint32_t input_rate, std::uint32_t output_rate,
              std::uint64_t channels);
    void convert_chunk(const float* chunk, std::vector<float>& out);

    std::unique_ptr<Converter> converter_;
    std::uint64_t channels_ = 0;
    std::uint32_t input_rate_ = 0;
    std::uint32_t output_rate_ = 0;
    std::vector<float> pending_;  // less than one chunk of interleaved input
    std::uint64_t input_frames_ = 0;
    std::uint64_t output_frames_ = 0;
};

}  // namespace larkspin::playback
