// Gapless joints between two playback streams: the converter's tail kept at the
// end of one track, continued or drained by the next, and the start-up delay of
// a converter that a joint has to build anew.
#include <algorithm>
#include <utility>

#include "core/playback/stream/stream.hpp"
#include "core/playback/stretch/tempo_plan.hpp"

namespace larkspin::playback {

StreamResult<void> PlaybackStream::start_after(PlaybackStream& finished, std::vector<float>& out) {
    // A stream that already decoded has its own converter and its own start.
    if (configured_ || source_rate_ != 0) return finished.drain_held_tail(out);
    joint_start_ = true;
    if (!finished.tail_held_) return {};
    if (mode_ != SourceMode::Framework) return finished.drain_held_tail(out);
    finished.tail_held_ = false;
    carried_ = std::move(finished.resampler_);
    finished.resampler_.reset();
    return {};
}

StreamResult<void> PlaybackStream::drain_held_tail(std::vector<float>& out) {
    if (!std::exchange(tail_held_, false) || !resampler_) return {};
    auto drained = resampler_->flush(out);
    if (!drained) return tl::unexpected(StreamError{StreamError::Kind::Convert, "resampler tail: " + drained.error()});
    return {};
}

// The converter for a newly decoded format. At a joint whose predecessor kept its
// converter, the same conversion continues that converter: its queued input and
// filter history carry the last moments of the previous track straight into this
// one. Any other conversion first lets the carried tail out.
StreamResult<void> PlaybackStream::build_resampler(std::uint32_t rate, std::uint32_t output_rate,
                                                                std::uint64_t output_channels,
                                                                std::vector<float>& out) {
    const std::uint32_t effective = tempo::effective_sample_rate(tempo, rate);
    const bool at_joint = std::exchange(joint_start_, false);
    if (carried_ && carried_->input_rate() == effective && carried_->output_rate() == output_rate &&
        carried_->channels() == output_channels) {
        resampler_ = std::move(carried_);
        carried_.reset();
        return {};
    }
    if (auto drained = drain_carried(out); !drained) return drained;
    auto built = Resampler::create(effective, output_rate, output_channels);
    if (!built) return tl::unexpected(StreamError{StreamError::Kind::Convert, "resampler init: " + built.error()});
    resampler_ = std::move(*built);
    if (at_joint) arm_start_up_skip();
    return {};
}

StreamResult<void> PlaybackStream::drain_carried(std::vector<float>& out) {
    if (!carried_) return {};
    auto drained = carried_->flush(out);
    carried_.reset();
    if (!drained) return tl::unexpected(StreamError{StreamError::Kind::Convert, "resampler tail: " + drained.error()});
    return {};
}

// Only the plain path: the stretch stage drops the converter's delay itself.
void PlaybackStream::arm_start_up_skip() {
    start_up_skip_samples_ =
        resampler_ && !tempo::needs_stretcher(tempo) ? resampler_->delay_frames() * resampler_->channels() : 0;
}

void PlaybackStream::drop_start_up(std::vector<float>& out, std::size_t from) {
    if (start_up_skip_samples_ == 0 || out.size() <= from) return;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(start_up_skip_samples_, out.size() - from));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(from + n));
    start_up_skip_samples_ -= n;
}

}  // namespace larkspin::playback
