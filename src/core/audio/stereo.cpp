/*
 * Turns the width and balance percentages into gains and applies them, or a mono fold, in place to
 * interleaved float frames. make_state has to run first: it works out the mirror pairs and two
 * sets of fold weights. apply then handles one block at a time, folding it or choosing a width,
 * and walks its whole frames through process_frame. StereoState keeps the gains of the last block,
 * so a ramp starts where the previous block ended.
 */
#include "core/audio/stereo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace larkspin::stereo {

namespace {

struct Gains {
    float width = 1.0F;
    float left = 1.0F;
    float right = 1.0F;

    // Exact float comparison is enough: 100 percent divides to exactly 1.0, and a centred balance
    // picks the literal 1.0 on both sides.
    bool neutral() const noexcept { return width == 1.0F && left == 1.0F && right == 1.0F; }
    bool operator==(const Gains&) const = default;
};

Gains gains_for(std::int32_t width_pct, std::int32_t balance) noexcept {
    const float b = static_cast<float>(std::clamp(balance, kMinBalance, kMaxBalance)) / 100.0F;
    const float w = static_cast<float>(width_pct) / 100.0F;
    // Balance follows a quarter cosine and lowers just the side it moves away from: 50 gives b =
    // 0.5 and cos(pi/4), about 0.707, on the left while the right stays at 1.
    const float c = std::cos(std::fabs(b) * std::numbers::pi_v<float> / 2.0F);
    return Gains{w, b > 0.0F ? c : 1.0F, b < 0.0F ? c : 1.0F};
}

// Normalises a widened frame, then rewrites each pair from its mid and scaled side.
void process_frame(float* frame, std::size_t channels, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs,
                   const Gains& g) noexcept {
    // Widening can raise a peak by up to the width factor: at width 2, the pair 1 and -1 has a
    // side of 2. Scaling by 1/width first keeps the result within the input's peak, and scaling
    // the whole frame keeps unpaired channels in proportion.
    const float k = g.width > 1.0F ? 1.0F / g.width : 1.0F;
    if (k != 1.0F) {
        for (std::size_t c = 0; c < channels; ++c) frame[c] *= k;
    }
    for (const auto& [l, r] : pairs) {
        const float mid = (frame[l] + frame[r]) * 0.5F;
        const float side = (frame[l] - frame[r]) * 0.5F * g.width;
        frame[l] = (mid + side) * g.left;
        frame[r] = (mid - side) * g.right;
    }
}

float lerp(float from, float to, float t) noexcept { return from + (to - from) * t; }

}  // namespace

MonoFold mono_fold_for(const channels::Layout& layout, std::uint64_t source_channels) {
    MonoFold fold;
    fold.front = channels::front_pair(layout);
    // The weights stay empty here, as fold_to_mono leaves frames of fewer than two channels alone.
    if (layout.size() < 2) return fold;
    fold.weights = channels::mix_matrix(layout, source_channels);
    // No route to a centre channel: every channel counts fully.
    const bool formed = std::any_of(fold.weights.begin(), fold.weights.end(), [](float w) { return w != 0.0F; });
    if (!formed) fold.weights.assign(layout.size(), 1.0F);
    return fold;
}

StereoState make_state(channels::Layout layout) {
    StereoState s;
    s.pairs = channels::mirror_pairs(layout);
    s.mono_upmixed = mono_fold_for(layout, 2);
    s.mono_surround = mono_fold_for(layout, 3);
    // Moved last because the calls above still read the layout.
    s.layout = std::move(layout);
    return s;
}

void fold_to_mono(std::span<float> samples, std::size_t sample_count, std::size_t channel_count,
                  const MonoFold& fold) noexcept {
    if (channel_count < 2) return;
    const std::size_t frames = std::min(sample_count, samples.size()) / channel_count;
    // Channels past the end of the weights add nothing to the sum but are still overwritten below.
    // The front indexes address the frame directly, so the fold must belong to a layout of
    // channel_count channels.
    const std::size_t weighed = std::min(channel_count, fold.weights.size());
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples.data() + f * channel_count;
        float m = 0.0F;
        for (std::size_t c = 0; c < weighed; ++c) m += frame[c] * fold.weights[c];
        if (fold.front) {
            std::fill(frame, frame + channel_count, 0.0F);
            frame[fold.front->first] = m;
            frame[fold.front->second] = m;
        } else {
            std::fill(frame, frame + channel_count, m);
        }
    }
}

void fold_to_mono(std::span<float> samples, std::size_t sample_count, const channels::Layout& layout,
                  std::uint64_t source_channels) {
    if (layout.size() < 2) return;
    fold_to_mono(samples, sample_count, layout.size(), mono_fold_for(layout, source_channels));
}

void apply(StereoState& state, std::span<float> samples, std::size_t sample_count, const Settings& settings, bool mono,
           std::uint64_t source_channels) noexcept {
    const std::size_t channels = state.layout.size();
    // Stays neutral after a mono fold and for one-channel sources, so balance alone acts on those.
    std::int32_t width_pct = kNeutralWidth;
    if (mono) {
        fold_to_mono(samples, sample_count, channels, source_channels <= 2 ? state.mono_upmixed : state.mono_surround);
    } else if (source_channels != 1) {
        width_pct = std::clamp(settings.width, kMinWidth, kMaxWidth);
    }
    const Gains now = gains_for(width_pct, settings.balance);

    sample_count = std::min(sample_count, samples.size());
    // A block without one whole frame leaves before the gains are stored, so the next one still
    // ramps from the gains last applied.
    if (channels < 2 || sample_count < channels) return;
    const Gains before = state.has_previous
                             ? Gains{state.previous_width, state.previous_left_gain, state.previous_right_gain}
                             : now;
    state.previous_width = now.width;
    state.previous_left_gain = now.left;
    state.previous_right_gain = now.right;
    state.has_previous = true;
    // The gains are stored before this shortcut, so a later change ramps from neutral.
    if (before.neutral() && now.neutral()) return;

    const std::size_t frames = sample_count / channels;
    float* data = samples.data();
    if (before == now) {
        for (std::size_t f = 0; f < frames; ++f) process_frame(data + f * channels, channels, state.pairs, now);
        return;
    }
    // Linear ramp whose last frame lands exactly on the new values.
    for (std::size_t f = 0; f < frames; ++f) {
        // With 4 frames t runs 0.25, 0.5, 0.75, 1: the first frame already moves, because the
        // previous block ended on the old values.
        const float t = static_cast<float>(f + 1) / static_cast<float>(frames);
        const Gains g{lerp(before.width, now.width, t), lerp(before.left, now.left, t), lerp(before.right, now.right, t)};
        process_frame(data + f * channels, channels, state.pairs, g);
    }
}

}  // namespace larkspin::stereo
