/*
 * Turns blocks of output samples into smoothed band levels and sends them out as timed frames.
 * push_block mixes each block to mono, appends it to a history and moves along it hop by hop; once
 * enough audio has passed since the last frame, analyse updates the band values and emit sends
 * them. since_emit_ paces this: it counts mono samples since the last frame, and kNever marks a
 * fresh start that skips smoothing. Both steps must run before the hop is dropped, because they
 * read the history as it stands.
 */
#include "core/audio/spectrum.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "core/base/exception_text.hpp"
#include "core/dsp/fft.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/playback_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio {

namespace {

constexpr std::string_view kSpectrumLogTarget = "larkspin::audio::spectrum";
constexpr std::size_t kHistoryRoom = 2 * kSpectrumFftSize;
constexpr std::size_t kBins = kSpectrumFftSize / 2 + 1;
constexpr float kLowestHz = 30.0F;
constexpr float kLnLowest = 3.4011974F;      // ln 30
constexpr float kLnSpan = 6.2791462F;        // ln(16000 / 30)
constexpr float kPowerTimeConstant = 0.03F;  // seconds
constexpr float kRiseTimeConstant = 0.25F;
constexpr float kFallTimeConstant = 15.0F;
constexpr float kHeadroom = 1.15F;
constexpr float kKnee = 0.8F;
constexpr float kFloor = 0.02F;

// Band edges in Hz: 48 logarithmically equal bands from 30 Hz to 16 kHz.
float band_edge(std::size_t k) noexcept {
    // Neighbouring edges differ by a factor of exp(6.279 / 48), about 1.14, so band 0 covers 30 to
    // 34.2 Hz. k may equal the band count, which gives the top edge.
    return std::exp(kLnLowest + static_cast<float>(k) * kLnSpan / static_cast<float>(kSpectrumBands));
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Edges are fractional bin numbers. A band narrower than one bin may contain none, so it is
// interpolated at its geometric centre: at 48 kHz a bin is 11.72 Hz wide, band 0 spans 2.56 to
// 2.92, and the result is about 27 % of bin 2 plus 73 % of bin 3. Wider bands take their strongest
// bin.
float band_magnitude(std::span<const std::complex<float>> bins, float b_lo, float b_hi) noexcept {
    const std::size_t last = bins.size() - 1;
    if (b_hi - b_lo < 1.0F) {
        const float c = std::sqrt(b_lo * b_hi);
        const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(c)), last);
        const std::size_t i1 = std::min(i0 + 1, last);
        const float t = c - static_cast<float>(i0);
        return (1.0F - t) * std::abs(bins[i0]) + t * std::abs(bins[i1]);
    }
    const auto lo = static_cast<std::size_t>(std::ceil(b_lo));
    // When a band starts above the last bin, as upper bands do at low sample rates, hi ends up
    // below lo, the loop is skipped and the band reads 0.
    const std::size_t hi = std::min(std::max(static_cast<std::size_t>(std::floor(b_hi)), lo), last);
    float peak = 0.0F;
    for (std::size_t i = lo; i <= hi; ++i) peak = std::max(peak, std::norm(bins[i]));
    return std::sqrt(peak);
}

// A magnitude equal to the reference arrives as 1 / 1.15 = 0.87; the knee bends it to 0.852, and
// the floor and square root make it about 0.92.
float display_value(float magnitude, float scale) noexcept {
    float x = std::max(magnitude / scale, 0.0F);
    if (x > kKnee) {
        const float y = (x - kKnee) / (1.0F - kKnee);
        x = kKnee + (1.0F - kKnee) * y / (y + 1.0F);
    }
    x = std::max(x - kFloor, 0.0F) / (1.0F - kFloor);
    return std::sqrt(x);
}

}  // namespace

LiveSpectrum::LiveSpectrum() : window_(kSpectrumFftSize) {
    mono_.reserve(kHistoryRoom);
    const double n1 = static_cast<double>(kSpectrumFftSize - 1);
    for (std::size_t i = 0; i < kSpectrumFftSize; ++i) {
        window_[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n1)));
    }
    auto fft = dsp::Fft::create(kSpectrumFftSize, dsp::Fft::Domain::Real);
    if (fft) {
        fft_ = std::make_unique<dsp::Fft>(std::move(*fft));
    } else {
        fft_error_ = fft.error();
    }
}

// Defaulted here because unique_ptr needs the complete dsp::Fft to destroy it, and the header only
// declares that class.
LiveSpectrum::LiveSpectrum(LiveSpectrum&&) noexcept = default;
LiveSpectrum& LiveSpectrum::operator=(LiveSpectrum&&) noexcept = default;
LiveSpectrum::~LiveSpectrum() = default;

// The reference is kept, so the display scale carries over a seek; kNever makes the next analysis
// overwrite the old band powers.
void LiveSpectrum::reset_history() noexcept {
    mono_.clear();
    since_emit_ = kNever;
}

void LiveSpectrum::push_block(std::span<const float> block, std::uint32_t channels, float sample_rate,
                              std::uint64_t queued_samples, const PlaybackState& engine_state,
                              const SpectrumEmit& app) {
    if (!engine_state.visualizer.load(std::memory_order_relaxed)) {
        if (!mono_.empty()) mono_.clear();
        reference_ = kSpectrumReferenceFloor;
        since_emit_ = kNever;
        return;
    }
    if (channels == 0 || !(sample_rate > 0.0F)) return;

    // A channel that carries nothing does not dilute the others: one-sided
    // material keeps its full level in the mono sum.
    std::size_t active = 0;
    for (std::size_t c = 0; c < channels && c < block.size(); ++c) {
        for (std::size_t i = c; i < block.size(); i += channels) {
            if (block[i] != 0.0F) {  // NaN counts as sound
                ++active;
                break;
            }
        }
    }
    const float divisor = static_cast<float>(std::max<std::size_t>(active, 1));
    const std::size_t frames = block.size() / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0F;
        for (std::size_t c = 0; c < channels; ++c) sum += block[f * channels + c];
        mono_.push_back(sum / divisor);
    }

    const float raw_interval = 0.033F * sample_rate;
    // Converting a float of 2^64 or more to a 64-bit integer is undefined, hence the explicit
    // limit.
    std::uint64_t interval = raw_interval >= 1.8446744e19F ? std::numeric_limits<std::uint64_t>::max()
                                                           : static_cast<std::uint64_t>(raw_interval);
    interval = std::max<std::uint64_t>(interval, 1);

    while (mono_.size() >= kSpectrumFftSize) {
        if (since_emit_ == kNever || since_emit_ >= interval) {
            analyse(sample_rate, interval);
            emit(block.size(), channels, sample_rate, queued_samples, app);
            // The remainder is carried over so that the spacing averages out: at 48 kHz the
            // interval is 1584, and a frame sent at 2048 leaves 464. The cap keeps a backlog from
            // growing where a hop is longer than the interval, as at 8 kHz (264).
            since_emit_ = since_emit_ == kNever ? 0 : std::min(since_emit_ - interval, interval);
        }
        const std::size_t drop = std::min(mono_.size(), kSpectrumHop);
        mono_.erase(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(drop));
        since_emit_ = saturating_add(since_emit_, drop);
    }
}

void LiveSpectrum::analyse(float sample_rate, std::uint64_t interval) {
    const bool first = since_emit_ == kNever;
    const std::uint64_t elapsed = first ? interval : since_emit_;
    const double secs = std::min(static_cast<double>(elapsed) / static_cast<double>(sample_rate), 1.0);
    const auto step = std::chrono::nanoseconds(static_cast<std::int64_t>(secs * 1e9));
    const float dt = std::chrono::duration<float>(step).count();

    if (!fft_) {
        // Planning failed when the analyser was made; the last frame is sent again.
        if (!fft_error_logged_) {
            log::warn(kSpectrumLogTarget, "spectrum FFT failed", {{"err", fft_error_}});
            fft_error_logged_ = true;
        }
        return;
    }
    std::span<float> input = fft_->real_signal();
    for (std::size_t i = 0; i < kSpectrumFftSize; ++i) input[i] = mono_[i] * window_[i];
    fft_->forward();
    const std::span<const std::complex<float>> bins = fft_->spectrum().first(kBins);

    const float bin_width = sample_rate / static_cast<float>(kSpectrumFftSize);
    // Deriving the weight from dt keeps the smoothing speed independent of frame spacing: after
    // 2048 samples at 48 kHz (42.7 ms) the new power counts for about 76 %.
    const float blend = 1.0F - std::exp(-dt / kPowerTimeConstant);
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
        const float mag = band_magnitude(bins, band_edge(k) / bin_width, band_edge(k + 1) / bin_width);
        const float p = mag * mag;
        // A NaN or infinity would stay in the running average for good, so the band restarts from
        // zero instead.
        if (!std::isfinite(p)) {
            power_[k] = 0.0F;
            magnitude_[k] = 0.0F;
            continue;
        }
        if (first || !std::isfinite(power_[k])) {
            power_[k] = p;
        } else {
            power_[k] += (p - power_[k]) * blend;
        }
        magnitude_[k] = std::sqrt(power_[k]);
    }

    float peak = 0.0F;
    for (float m : magnitude_) {
        if (!std::isnan(m)) peak = std::max(peak, m);
    }
    // The reference follows louder sound quickly and quieter sound slowly: over 42.7 ms it closes
    // about 16 % of the gap upwards but only 0.3 % downwards. The lower limit keeps near-silence
    // from being magnified and the later division away from zero.
    const float tau = peak > reference_ ? kRiseTimeConstant : kFallTimeConstant;
    reference_ = std::max(reference_ + (peak - reference_) * (1.0F - std::exp(-dt / tau)), kSpectrumReferenceFloor);

    const float scale = reference_ * kHeadroom;
    for (std::size_t k = 0; k < kSpectrumBands; ++k) output_[k] = display_value(magnitude_[k], scale);
}

void LiveSpectrum::emit(std::size_t block_len, std::uint32_t channels, float sample_rate, std::uint64_t queued_samples,
                        const SpectrumEmit& app) const {
    if (!app) return;
    // The frame is heard once everything ahead of it has played: this block and
    // what the ring still holds, less how far the window's centre lies behind
    // the newest sample.
    const auto frames_ahead = static_cast<double>(block_len / channels) + static_cast<double>(queued_samples / channels);
    // With 1024 frames in the block, 48000 queued and 4096 in the history, the centre lies 2048
    // back, so the delay is 46976 frames, or 979 ms at 48 kHz. Earlier windows of the same block
    // see a longer history and so get a shorter delay.
    const auto centre_back =
        static_cast<double>(mono_.size() > kSpectrumFftSize / 2 ? mono_.size() - kSpectrumFftSize / 2 : 0);
    const double delay = std::max(frames_ahead - centre_back, 0.0);
    const double ms = std::round(delay * 1000.0 / std::max(static_cast<double>(sample_rate), 1.0));
    SpectrumEvent frame;
    frame.bands.assign(output_.begin(), output_.end());
    frame.delay_ms = static_cast<std::uint32_t>(std::clamp(ms, 0.0, 4294967295.0));
    try {
        app(kSpectrumEvent, player_event_json(frame));
    } catch (...) {
        // A window that cannot take the frame never stops playback.
        log::debug(kSpectrumLogTarget, "spectrum frame not sent",
                   {{"err", base::exception_text(std::current_exception())}});
    }
}

}  // namespace larkspin::audio
