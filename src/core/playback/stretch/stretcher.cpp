/*
 * Turns interleaved input into stretched output in stages: input first fills the pre-roll, the
 * full pre-roll seeks the engine once, and later input goes through process_chunk, whose frames
 * pass from scratch_ through the limiter into the caller's vector. Running totals, not per-call
 * figures, decide how many frames the engine is asked for, so the way input is split into calls
 * does not shift the length. finish closes a track but leaves the totals standing, so reset has to
 * come before the next one.
 */
#include "core/playback/stretch/stretcher.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace larkspin::playback {
namespace {

// The largest signed 32-bit value, because the engine takes its channel count as std::int32_t.
constexpr std::uint64_t kMaxChannels = 2147483647;
constexpr char kProcessFailed[] = "stretcher process";
constexpr char kPrerollFailed[] = "stretcher pre-roll";
constexpr char kFlushFailed[] = "stretcher flush";
constexpr char kResetFailed[] = "stretcher reset";

// round(frames / ratio), halves away from zero, saturated to the 64-bit range.
std::uint64_t expected_frames(std::uint64_t frames, double ratio) {
    const double q = std::round(static_cast<double>(frames) / ratio);
    // Written as a negation so that NaN is caught along with zero and negative quotients; casting
    // NaN to an integer is undefined.
    if (!(q > 0.0)) return 0;
    // The bound is 2^64 because a double cannot hold UINT64_MAX exactly, and casting a quotient
    // this large would be undefined.
    if (q >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(q);
}

}  // namespace

tl::expected<Stretcher, std::string> Stretcher::create(std::uint32_t rate, std::uint64_t channels, double ratio) {
    const std::string failed = "stretcher init (" + std::to_string(channels) + " channels)";
    if (channels == 0 || channels > kMaxChannels) return tl::make_unexpected(failed);
    // 80 ms blocks (trunc(0.08 x rate), counted exactly), hop a quarter block.
    std::uint64_t block = static_cast<std::uint64_t>(rate) * 2 / 25;
    // Below 63 Hz the block comes to fewer than 5 frames; 4 is the smallest that still gives a hop
    // of 1 instead of 0. At 44,100 Hz the block is 3528 frames and the hop 882.
    if (block < 5) block = 4;
    const std::uint64_t interval = block / 4;
    // channels fit 32 bits (checked above); a block beyond them cannot be built.
    if (block > static_cast<std::uint64_t>(INT32_MAX)) return tl::make_unexpected(failed);
    EngineHandle engine(stretch_engine::stretch_create(static_cast<std::int32_t>(channels),
                                                       static_cast<std::int32_t>(block),
                                                       static_cast<std::int32_t>(interval)));
    if (!engine) return tl::make_unexpected(failed);
    try {
        LookaheadLimiter limiter(rate, static_cast<std::size_t>(channels));
        return Stretcher(std::move(engine), std::move(limiter), channels, ratio);
    } catch (const std::bad_alloc&) {
        return tl::make_unexpected(failed);
    }
}

// Reads both latencies once; every later size and skip is derived from them. The reservation can
// throw std::bad_alloc, which create catches, and the engine is released by its handle in that
// case.
Stretcher::Stretcher(EngineHandle engine, LookaheadLimiter limiter, std::uint64_t channels, double ratio)
    : limiter_(std::move(limiter)), engine_(std::move(engine)), channels_(channels), ratio_(ratio) {
    input_latency_ = static_cast<std::uint64_t>(stretch_engine::stretch_input_latency(engine_.get()));
    output_latency_ = static_cast<std::uint64_t>(stretch_engine::stretch_output_latency(engine_.get()));
    pending_skip_ = output_latency_;
    preroll_.reserve(input_latency_ * channels_);
}

// Here frames is the end index within scratch_, not a count: frames first_frame up to frames - 1
// are pushed, and none when the two are equal. The limiter delays what it gets, so out may grow by
// fewer frames than were pushed.
void Stretcher::emit(std::size_t first_frame, std::size_t frames, std::vector<float>& out) {
    const std::size_t c = static_cast<std::size_t>(channels_);
    for (std::size_t i = first_frame; i < frames; ++i)
        limiter_.push(std::span<const float>(scratch_.data() + i * c, c), out);
}

tl::expected<void, std::string> Stretcher::process_chunk(std::span<const float> samples, std::vector<float>& out) {
    const std::uint64_t frames = samples.size() / channels_;
    frames_fed_ += frames;
    const std::uint64_t target = expected_frames(frames_fed_, ratio_);
    // The request is the difference between two rounded totals, so rounding errors never add up.
    // With ratio 1.5 and chunks of 100 frames the totals are 67, 133 and 200, which asks for 67,
    // 66 and 67 frames.
    const std::uint64_t n_out = target - frames_made_;
    frames_made_ = target;
    if (n_out > static_cast<std::uint64_t>(INT32_MAX)) return tl::make_unexpected(kProcessFailed);
    try {
        scratch_.resize(static_cast<std::size_t>(n_out * channels_));
    } catch (const std::bad_alloc&) {
        return tl::make_unexpected(kProcessFailed);
    }
    if (!stretch_engine::stretch_process(engine_.get(), samples.data(), static_cast<std::int64_t>(frames),
                                         scratch_.data(), static_cast<std::int64_t>(n_out)))
        return tl::make_unexpected(kProcessFailed);
    // The output latency may span several chunks. With 1920 frames to skip and chunks of 800, the
    // first two are dropped whole and the third loses 320 and passes on 480.
    const std::uint64_t skip = std::min(pending_skip_, n_out);
    pending_skip_ -= skip;
    emit(static_cast<std::size_t>(skip), static_cast<std::size_t>(n_out), out);
    frames_emitted_ += n_out - skip;
    return {};
}

// Frames handed over in this seek are not added to frames_fed_; finish makes up for them with an
// equal length of silence.
tl::expected<void, std::string> Stretcher::prime() {
    primed_ = true;
    if (!stretch_engine::stretch_seek(engine_.get(), preroll_.data(),
                                      static_cast<std::int64_t>(preroll_.size() / channels_), ratio_))
        return tl::make_unexpected(kPrerollFailed);
    return {};
}

tl::expected<void, std::string> Stretcher::feed(std::span<const float> samples, std::vector<float>& out) {
    if (samples.empty()) return {};
    frames_in_ += samples.size() / channels_;
    if (primed_) return process_chunk(samples, out);

    const std::size_t capacity = static_cast<std::size_t>(input_latency_ * channels_);
    // Only what the pre-roll still lacks is taken, and the rest of the same call is processed
    // straight after the seek. With a capacity of 3840 samples and 3000 stored, a call of 2048
    // gives 840 to the pre-roll and 1208 to process_chunk.
    const std::size_t take = std::min(capacity - preroll_.size(), samples.size());
    preroll_.insert(preroll_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    if (preroll_.size() < capacity) return {};
    // The first input latency reaches the engine through the seek: it fills the
    // history and is analysed by the first block, so after the output latency is
    // skipped the output starts in step with the first input frame.
    if (auto primed = prime(); !primed) return primed;
    return process_chunk(samples.subspan(take), out);
}

tl::expected<void, std::string> Stretcher::finish(std::vector<float>& out) {
    const std::size_t length_on_entry = out.size();
    const std::uint64_t expected = expected_frames(frames_in_, ratio_);
    const std::size_t latency_samples = static_cast<std::size_t>(input_latency_ * channels_);
    if (!primed_) {
        preroll_.resize(latency_samples, 0.0f);  // a track shorter than the latency still plays
        if (auto primed = prime(); !primed) return primed;
    }
    // One input latency of silence pushes the last real input through the
    // engine; the pre-roll buffer is free now and serves as that silence.
    preroll_.assign(latency_samples, 0.0f);
    // The silence counts as fed and replaces the frames that went in through the seek, so for a
    // track of at least one input latency frames_made_ now equals expected. The flushed tail then
    // balances the frames skipped at the start.
    if (auto pushed = process_chunk(preroll_, out); !pushed) return pushed;

    const std::size_t tail = static_cast<std::size_t>(output_latency_);
    scratch_.resize(tail * static_cast<std::size_t>(channels_));
    if (!stretch_engine::stretch_flush(engine_.get(), scratch_.data(), static_cast<std::int64_t>(tail)))
        return tl::make_unexpected(kFlushFailed);
    const std::uint64_t skip = std::min<std::uint64_t>(pending_skip_, tail);
    pending_skip_ -= skip;
    emit(static_cast<std::size_t>(skip), tail, out);
    frames_emitted_ += tail - skip;

    // Must come before the trim: frames_emitted_ counts frames given to the limiter, and until the
    // drain the last of them are not yet in out.
    limiter_.drain(out);
    limiter_.reset();

    // Reached by tracks shorter than the input latency, whose padding was stretched too. With a
    // latency of 100 frames, 40 frames of input and ratio 1, 100 frames come out and 60 are cut.
    if (frames_emitted_ > expected) {
        const std::uint64_t excess = (frames_emitted_ - expected) * channels_;
        const std::size_t removable = out.size() - length_on_entry;
        out.resize(out.size() - static_cast<std::size_t>(std::min<std::uint64_t>(excess, removable)));
        frames_emitted_ = expected;
    }
    return {};
}

tl::expected<void, std::string> Stretcher::reset() {
    // The engine goes first so that a refusal returns before any member has changed.
    if (!stretch_engine::stretch_reset(engine_.get())) return tl::make_unexpected(kResetFailed);
    preroll_.clear();
    primed_ = false;
    pending_skip_ = output_latency_;
    frames_in_ = frames_fed_ = frames_made_ = frames_emitted_ = 0;
    limiter_.reset();
    return {};
}

}  // namespace larkspin::playback
