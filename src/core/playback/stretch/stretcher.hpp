#pragma once
// The playback stream's time-stretch stage: plays audio at another tempo without
// a change of pitch (the stream changes pitch by resampling, see tempo_plan.hpp).
// Around the engine it adds what a streaming caller needs: the first input
// latency's worth of frames primes the engine through a seek so the first output
// frame matches the first input frame, the engine's output latency is cut from
// the start, the output count always follows round(input frames / ratio), a
// look-ahead limiter keeps peaks under 0.98, and finish drains and trims the end
// to the exact expected length.
//
// Owned by one playback stream and used by the decoder thread only. Buffers are
// reused between calls; only the caller's `out` grows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/playback/stretch/lookahead_limiter.hpp"
#include "core/stretch_engine/c_interface.hpp"

namespace larkspin::playback {

class Stretcher {
public:
    // rate: the output rate in Hz; channels in 1 .. 2,147,483,647; ratio: input
    // frames per output frame (above 1 plays faster), positive and finite.
    // Fails with "stretcher init (<channels> channels)".
    static tl::expected<Stretcher, std::string> create(std::uint32_t rate, std::uint64_t channels, double ratio);

    Stretcher(Stretcher&&) noexcept = default;
    Stretcher& operator=(Stretcher&&) noexcept = default;
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;
    ~Stretcher() = default;

    // New interleaved input (whole frames; a trailing partial frame is ignored).
    // Appends whatever output is ready to `out`: nothing until the first input
    // latency has arrived. Fails with "stretcher process" when the output of one
    // call would be too large to hold or the engine refuses it, and with
    // "stretcher pre-roll" when the engine refuses the priming seek; output
    // already appended stays.
    tl::expected<void, std::string> feed(std::span<const float> samples, std::vector<float>& out);
    // End of input: pushes the last input through, flushes the engine and the
    // limiter, and trims the total output to round(input frames / ratio) (never
    // below out's length on entry). Fails as feed does, or with "stretcher flush".
    tl::expected<void, std::string> finish(std::vector<float>& out);
    // After a seek: back to priming with every counter at 0. Fails with
    // "stretcher reset" when the engine refuses, leaving the counters as they
    // were; the stream then drops this stretcher.
    tl::expected<void, std::string> reset();

    // The stream's output gain, which the limiter takes into account; a value
    // that is not positive and finite is ignored.
    void set_post_gain(float gain) noexcept { limiter_.set_post_gain(gain); }

    double ratio() const noexcept { return ratio_; }
    std::uint64_t channels() const noexcept { return channels_; }
    std::uint64_t input_latency() const noexcept { return input_latency_; }
    std::uint64_t output_latency() const noexcept { return output_latency_; }
    // Input frames received by feed since creation or reset.
    std::uint64_t frames_in() const noexcept { return frames_in_; }
    // Output frames passed on to the limiter since creation or reset.
    std::uint64_t frames_emitted() const noexcept { return frames_emitted_; }

private:
    struct EngineDeleter {
        void operator()(stretch_engine::StretchEngine* engine) const noexcept { stretch_engine::stretch_destroy(engine); }
    };
    using EngineHandle = std::unique_ptr<stretch_engine::StretchEngine, EngineDeleter>;

    Stretcher(EngineHandle engine, LookaheadLimiter limiter, std::uint64_t channels, double ratio);
    tl::expected<void, std::string> prime();
    tl::expected<void, std::string> process_chunk(std::span<const float> samples, std::vector<float>& out);
    void emit(std::size_t first_frame, std::size_t frames, std::vector<float>& out);

    std::vector<float> preroll_;  // capacity input_latency x channels
    std::vector<float> scratch_;  // the engine's output of the current call
    LookaheadLimiter limiter_;
    EngineHandle engine_;  // destroyed with the stretcher
    std::uint64_t channels_ = 0;
    double ratio_ = 1.0;
    std::uint64_t input_latency_ = 0;
    std::uint64_t output_latency_ = 0;
    std::uint64_t pending_skip_ = 0;
    std::uint64_t frames_in_ = 0;
    std::uint64_t frames_fed_ = 0;
    std::uint64_t frames_made_ = 0;
    std::uint64_t frames_emitted_ = 0;
    bool primed_ = false;
};

}  // namespace larkspin::playback
