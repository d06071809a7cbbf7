#include "core/playback/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <numeric>

#include "core/dsp/fft.hpp"

namespace larkspin::playback {
namespace {

// Transform blocks are at least this many input frames: two blocks per chunk.
constexpr std::uint64_t kMinBlockFrames = Resampler::kChunkFrames / 2;
// Coprime rates make a block as long as the reduced ratio; beyond this the buffers
// would be unreasonable for any real pair of rates.
constexpr std::uint64_t kMaxBlockFrames = std::uint64_t{1} << 22;
// Converter buffers of all channels together, in floats.
constexpr std::uint64_t kMaxBufferFloats = std::uint64_t{1} << 28;
// Pass band edge as a share of the lower of the two Nyquist frequencies.
constexpr double kCutoff = 0.95;

const std::string kInitPrefix = "fft converter init: ";

std::string init_error(const std::string& message) { return kInitPrefix + message; }

// Blackman-Harris (4 terms, about -92 dB side lobes) centred on 0, `length` wide.
double blackman_harris(double t, double length) {
    if (std::abs(t) > length / 2.0) return 0.0;
    const double x = 2.0 * std::numbers::pi * t / length;
    return 0.35875 + 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) + 0.01168 * std::cos(3.0 * x);
}

}  // namespace

// Fixed-ratio overlap-add converter. Each block of n_in input frames per channel
// is zero-padded to 2 n_in, transformed, low-passed by the windowed-sinc filter's
// spectrum, cut or padded to n_out + 1 bins (bin spacing is the same on both sides
// because n_in / n_out = input rate / output rate) and transformed back to 2 n_out
// frames, whose second half overlaps the next block. The filter's centre is placed
// so that an input frame appears exactly n_out / 2 (rounded down) output frames
// later: that is the delay reported.
class Resampler::Converter {
public:
    static tl::expected<std::unique_ptr<Converter>, std::string> create(std::uint64_t n_in, std::uint64_t n_out,
                                                                        std::uint64_t channels) {
        auto forward = dsp::Fft::create(2 * n_in, dsp::Fft::Domain::Real);
        if (!forward) return tl::make_unexpected(init_error(forward.error()));
        auto inverse = dsp::Fft::create(2 * n_out, dsp::Fft::Domain::Real);
        if (!inverse) return tl::make_unexpected(init_error(inverse.error()));
        auto converter =
            std::unique_ptr<Converter>(new Converter(n_in, n_out, channels, std::move(*forward), std::move(*inverse)));
        converter->design_filter();
        return converter;
    }

    std::uint64_t n_in() const { return n_in_; }
    std::uint64_t n_out() const { return n_out_; }

    // Takes `frames` interleaved frames and appends the output of every block now
    // complete to `out`; returns the frames appended.
    std::uint64_t process(const float* interleaved, std::uint64_t frames, std::vector<float>& out) {
        const std::size_t ch = channels_;
        for (std::size_t c = 0; c < ch; ++c) {
            float* dst = fifo_.data() + c * fifo_capacity_ + fifo_fill_;
            const float* src = interleaved + c;
            for (std::uint64_t f = 0; f < frames; ++f, src += ch) dst[f] = *src;
        }
        fifo_fill_ += frames;
        const std::uint64_t blocks = fifo_fill_ / n_in_;
        if (blocks == 0) return 0;

        const std::size_t base = out.size();
        out.resize(base + blocks * n_out_ * ch);
        for (std::size_t c = 0; c < ch; ++c) {
            float* fifo = fifo_.data() + c * fifo_capacity_;
            float* overlap = overlap_.data() + c * n_out_;
            float* dst = out.data() + base + c;
            for (std::uint64_t b = 0; b < blocks; ++b) {
                convert_block(fifo + b * n_in_, overlap);
                const float* block = block_out_.data();
                for (std::uint64_t j = 0; j < n_out_; ++j, dst += ch) *dst = block[j];
            }
            const std::uint64_t used = blocks * n_in_;
            std::memmove(fifo, fifo + used, (fifo_fill_ - used) * sizeof(float));
        }
        fifo_fill_ -= blocks * n_in_;
        return blocks * n_out_;
    }

    void reset() {
        fifo_fill_ = 0;
        std::fill(overlap_.begin(), overlap_.end(), 0.0f);
    }

private:
    Converter(std::uint64_t n_in, std::uint64_t n_out, std::uint64_t channels, dsp::Fft forward, dsp::Fft inverse)
        : n_in_(n_in),
          n_out_(n_out),
          bins_(std::min(n_in, n_out) + 1),
          channels_(channels),
          fifo_capacity_(n_in - 1 + kChunkFrames),
          fifo_(channels * fifo_capacity_, 0.0f),
          overlap_(channels * n_out, 0.0f),
          block_out_(n_out, 0.0f),
          filter_(bins_),
          forward_(std::move(forward)),
          inverse_(std::move(inverse)) {}

    // Windowed sinc, n_in taps at the input rate, cut off at kCutoff of the lower
    // Nyquist frequency, unity gain at DC; stored as its spectrum with the
    // transforms' 1 / (2 n_in) scale folded in.
    void design_filter() {
        const double ratio = static_cast<double>(n_out_) / static_cast<double>(n_in_);
        const double cutoff = 0.5 * kCutoff * std::min(1.0, ratio);  // cycles per input frame
        const double centre = static_cast<double>(n_out_ / 2) * static_cast<double>(n_in_) / static_cast<double>(n_out_);
        std::vector<double> taps(n_in_);
        double sum = 0.0;
        for (std::uint64_t n = 0; n < n_in_; ++n) {
            const double t = static_cast<double>(n) - centre;
            const double x = 2.0 * cutoff * t;
            const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            taps[n] = sinc * blackman_harris(t, static_cast<double>(n_in_));
            sum += taps[n];
        }
        const double scale = 1.0 / (sum * 2.0 * static_cast<double>(n_in_));
        auto signal = forward_.real_signal();
        std::fill(signal.begin(), signal.end(), 0.0f);
        for (std::uint64_t n = 0; n < n_in_; ++n) signal[n] = static_cast<float>(taps[n] * scale);
        forward_.forward();
        const auto spectrum = forward_.spectrum();
        std::copy(spectrum.begin(), spectrum.begin() + static_cast<std::ptrdiff_t>(bins_), filter_.begin());
        // The second half of the forward input stays zero from here on: blocks only
        // ever write the first n_in frames.
        std::fill(signal.begin(), signal.end(), 0.0f);
    }

    // One block of one channel: leaves n_out finished frames in block_out_ and
    // keeps the tail in `overlap`.
    void convert_block(const float* input, float* overlap) {
        auto signal = forward_.real_signal();
        std::memcpy(signal.data(), input, n_in_ * sizeof(float));
        forward_.forward();

        const std::complex<float>* x = forward_.spectrum().data();
        const std::complex<float>* h = filter_.data();
        std::complex<float>* y = inverse_.spectrum().data();
        // Written out: std::complex multiplication would call the library's
        // NaN-checking routine for every bin.
        for (std::size_t k = 0; k < bins_; ++k) {
            const float xr = x[k].real(), xi = x[k].imag();
            const float hr = h[k].real(), hi = h[k].imag();
            y[k] = {xr * hr - xi * hi, xr * hi + xi * hr};
        }
        // The inverse transform overwrites its input, so the bins above the input's
        // band are cleared every time.
        const std::size_t total_bins = inverse_.spectrum().size();
        std::fill(y + bins_, y + total_bins, std::complex<float>{});
        inverse_.inverse();

        const float* result = inverse_.real_signal().data();
        float* block = block_out_.data();
        for (std::uint64_t j = 0; j < n_out_; ++j) {
            block[j] = result[j] + overlap[j];
            overlap[j] = result[n_out_ + j];
        }
    }

    std::uint64_t n_in_;
    std::uint64_t n_out_;
    std::size_t bins_;  // bins carried from input to output
    std::uint64_t channels_;
    std::uint64_t fifo_capacity_;  // per channel
    std::uint64_t fifo_fill_ = 0;  // frames queued, the same in every channel
    std::vector<float> fifo_;      // channel-major
    std::vector<float> overlap_;   // channel-major, n_out per channel
    std::vector<float> block_out_;
    std::vector<std::complex<float>> filter_;
    dsp::Fft forward_;
    dsp::Fft inverse_;
};

tl::expected<std::optional<Resampler>, std::string> Resampler::create(std::uint32_t input_rate,
                                                                      std::uint32_t output_rate,
                                                                      std::uint64_t channels) {
    if (input_rate == 0 || output_rate == 0)
        return tl::make_unexpected(init_error("sample rate is 0 (" + std::to_string(input_rate) + " -> " +
                                              std::to_string(output_rate) + ")"));
    if (channels == 0) return tl::make_unexpected(init_error("no channels"));
    if (input_rate == output_rate) return std::optional<Resampler>{};

    const std::uint64_t divisor = std::gcd(input_rate, output_rate);
    const std::uint64_t r_in = input_rate / divisor;
    const std::uint64_t r_out = output_rate / divisor;
    const std::uint64_t multiple = (kMinBlockFrames + r_in - 1) / r_in;
    const std::uint64_t n_in = multiple * r_in;
    const std::uint64_t n_out = multiple * r_out;
    if (n_in > kMaxBlockFrames || n_out > kMaxBlockFrames)
        return tl::make_unexpected(init_error("transform of " + std::to_string(n_in) + " -> " + std::to_string(n_out) +
                                              " frames is too long"));
    // Per channel: the input queue, the overlap, and one chunk pending.
    const std::uint64_t per_channel = n_in + kChunkFrames + n_out + kChunkFrames;
    if (channels > kMaxBufferFloats / per_channel)
        return tl::make_unexpected(init_error(std::to_string(channels) + " channels are too many"));

    auto converter = Converter::create(n_in, n_out, channels);
    if (!converter) return tl::make_unexpected(converter.error());
    return std::optional<Resampler>(Resampler(std::move(*converter), input_rate, output_rate, channels));
}

Resampler::Resampler(std::unique_ptr<Converter> converter, std::uint32_t input_rate, std::uint32_t output_rate,
                     std::uint64_t channels)
    : converter_(std::move(converter)), channels_(channels), input_rate_(input_rate), output_rate_(output_rate) {
    pending_.reserve(kChunkFrames * channels_);
}

Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;
Resampler::~Resampler() = default;

std::uint64_t Resampler::delay_frames() const noexcept { return converter_->n_out() / 2; }
std::uint64_t Resampler::transform_input_frames() const noexcept { return converter_->n_in(); }
std::uint64_t Resampler::transform_output_frames() const noexcept { return converter_->n_out(); }

void Resampler::convert_chunk(const float* chunk, std::vector<float>& out) {
    output_frames_ += converter_->process(chunk, kChunkFrames, out);
}

tl::expected<void, std::string> Resampler::process(std::span<const float> samples, std::vector<float>& out) {
    input_frames_ += samples.size() / channels_;
    const std::size_t chunk_samples = kChunkFrames * channels_;
    std::size_t pos = 0;
    while (pos < samples.size()) {
        // Whole chunks straight from the caller's buffer when nothing is queued.
        if (pending_.empty() && samples.size() - pos >= chunk_samples) {
            convert_chunk(samples.data() + pos, out);
            pos += chunk_samples;
            continue;
        }
        const std::size_t take = std::min(chunk_samples - pending_.size(), samples.size() - pos);
        pending_.insert(pending_.end(), samples.begin() + static_cast<std::ptrdiff_t>(pos),
                        samples.begin() + static_cast<std::ptrdiff_t>(pos + take));
        pos += take;
        if (pending_.size() == chunk_samples) {
            convert_chunk(pending_.data(), out);
            pending_.clear();
        }
    }
    return {};
}

tl::expected<void, std::string> Resampler::flush(std::vector<float>& out) {
    if (input_frames_ == 0) return {};
    using u128 = unsigned __int128;
    const u128 in_rate = input_rate_;
    const u128 out_rate = output_rate_;
    // Nearest whole frame, halves upwards.
    const u128 expected = (u128{input_frames_} * out_rate * 2 + in_rate) / (in_rate * 2);
    const u128 target_wide = expected + delay_frames();
    const std::uint64_t target =
        target_wide > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(target_wide);
    const u128 limit = (u128{target} * in_rate / out_rate) * 2 / kChunkFrames + 8;

    const std::size_t start = out.size();
    const std::size_t chunk_samples = kChunkFrames * channels_;
    for (u128 i = 0; output_frames_ < target && i < limit; ++i) {
        // A chunk of silence through the ordinary path, counted as input. Queued
        // input goes first, so pending can top up in place within its capacity.
        input_frames_ += kChunkFrames;
        const std::size_t queued = pending_.size();
        pending_.resize(chunk_samples, 0.0f);
        convert_chunk(pending_.data(), out);
        pending_.assign(queued, 0.0f);
    }
    if (output_frames_ > target) {
        const std::uint64_t excess = (output_frames_ - target) * channels_;
        const std::size_t removable = out.size() - start;
        out.resize(out.size() - static_cast<std::size_t>(std::min<std::uint64_t>(excess, removable)));
        output_frames_ = target;
    }
    return {};
}

void Resampler::reset() noexcept {
    converter_->reset();
    pending_.clear();
    input_frames_ = 0;
    output_frames_ = 0;
}

}  // namespace larkspin::playback
