#pragma once
// Balance, stereo width and mono on interleaved float blocks in the output's
// channel layout. Balance and width act on every mirror pair of the layout
// (front, rear, side, ...); changes of either are ramped linearly across one
// block so that a moving slider never clicks; mono switches at once.
//
// Runs on the decoder thread. `apply` allocates nothing, takes no lock and
// never fails: the mono weights are worked out when the state is made.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/media/channels.hpp"

namespace larkspin::stereo {

inline constexpr std::int32_t kMinBalance = -100;
inline constexpr std::int32_t kMaxBalance = 100;
inline constexpr std::int32_t kMinWidth = 0;
inline constexpr std::int32_t kMaxWidth = 200;
inline constexpr std::int32_t kNeutralWidth = 100;

// The two ramped settings, as stored in the engine's playback state; both are
// clamped again before use (balance -100..100, width 0..200 percent).
struct Settings {
    std::int32_t balance = 0;
    std::int32_t width = kNeutralWidth;
};

// Per-channel weights of the mono fold-down of one layout, and where the result goes.
struct MonoFold {
    std::vector<float> weights;  // one per output channel (may be shorter)
    std::optional<std::pair<std::uint64_t, std::uint64_t>> front;  // FL, FR indexes
};

// The weights for folding `layout` when the source had `source_channels`
// channels: 0.5 on the front pair for sources of up to two channels, else the
// layout's centre downmix, else 1.0 everywhere. Allocates.
MonoFold mono_fold_for(const channels::Layout& layout, std::uint64_t source_channels);

// Owned by one run of the track playback loop (decoder thread); built once when
// the run starts, so the first block is applied without a ramp.
struct StereoState {
    channels::Layout layout;  // one position per output channel
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;  // mirror pairs, (left, right)
    bool has_previous = false;
    float previous_width = 1.0F;
    float previous_left_gain = 1.0F;
    float previous_right_gain = 1.0F;
    MonoFold mono_upmixed;   // sources of at most two channels
    MonoFold mono_surround;  // sources of more than two channels
};

// A fresh state for `layout`: pairs and both mono folds worked out once. Allocates.
StereoState make_state(channels::Layout layout);

// Applies width (or mono), then balance, to the first `sample_count` samples of
// `samples` in place (whole frames only; a trailing partial frame is left as is).
// `source_channels` is the channel count of the decoded source before it was
// mapped to the layout: a one-channel source is never widened.
void apply(StereoState& state, std::span<float> samples, std::size_t sample_count, const Settings& settings, bool mono,
           std::uint64_t source_channels) noexcept;

// The mono fold-down alone, in place, over whole frames. Works its weights out
// on every call (allocates); the test tone uses it.
void fold_to_mono(std::span<float> samples, std::size_t sample_count, const channels::Layout& layout,
                  std::uint64_t source_channels);

// The same fold with weights worked out before; allocates nothing.
void fold_to_mono(std::span<float> samples, std::size_t sample_count, std::size_t channel_count,
                  const MonoFold& fold) noexcept;

}  // namespace larkspin::stereo
