// Sample-rate conversion on the decoder thread: our converter beside libsoxr, in
// one run, for speed and for quality.
//
// Speed: 44.1 -> 48 kHz stereo fed in 4,096-frame packets. The realtime_x counter
// is seconds of audio converted per second of one core (the target for ours is at
// least 150).
//
// Quality, measured the same way for every converter (one iteration each, the
// figures are counters, all in dB):
// - ripple_db: the spread (highest minus lowest) of the gain of pure tones from
//   20 Hz to 20 kHz, both ways between 44.1 and 48 kHz;
// - image_db: the worst level, against the tone, of the image an up-conversion
//   (44.1 -> 48 kHz) leaves above 22.05 kHz for the same tones;
// - alias_db: the worst level a tone between 22.1 and 23.9 kHz keeps after a
//   down-conversion (48 -> 44.1 kHz), where all of it is alias;
// - rejection_db: the worse of the two, the stop-band rejection;
// - thdn_worst_db / thdn_mean_db: THD+N on the stepped sweep of the same tones,
//   both ways: everything in the output but the tone, against the tone.
// libsoxr is an optional dependency of this benchmark only: without it, only our
// converter is measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "core/playback/resampler.hpp"

#ifdef LARKSPIN_HAVE_SOXR
#include <soxr.h>
#endif

namespace {

using larkspin::playback::Resampler;

constexpr std::size_t kPacketFrames = 4096;

// One converter under test: interleaved float frames in, the same out.
class Converter {
public:
    virtual ~Converter() = default;
    virtual void process(std::span<const float> input, std::vector<float>& out) = 0;
    virtual void flush(std::vector<float>& out) = 0;
};

class Ours final : public Converter {
public:
    static std::unique_ptr<Converter> make(std::uint32_t in_rate, std::uint32_t out_rate, std::size_t channels) {
        auto created = Resampler::create(in_rate, out_rate, channels);
        if (!created || !created->has_value()) return nullptr;
        return std::unique_ptr<Converter>(new Ours(std::move(**created)));
    }
    void process(std::span<const float> input, std::vector<float>& out) override { (void)resampler_.process(input, out); }
    void flush(std::vector<float>& out) override { (void)resampler_.flush(out); }

private:
    explicit Ours(Resampler r) : resampler_(std::move(r)) {}
    Resampler resampler_;
};

#ifdef LARKSPIN_HAVE_SOXR
// A libsoxr quality: its bits of precision and its pass and stop band edges as
// shares of the lower Nyquist frequency.
struct SoxrQuality {
    unsigned long recipe;
    double precision = 0.0;     // bits; 0: the recipe's own
    double passband_end = 0.0;  // 0: the recipe's own
    double stopband_begin = 0.0;
};

class Soxr final : public Converter {
public:
    static std::unique_ptr<Converter> make(std::uint32_t in_rate, std::uint32_t out_rate, std::size_t channels,
                                           SoxrQuality quality) {
        soxr_quality_spec_t spec = soxr_quality_spec(quality.recipe, 0);
        if (quality.precision > 0.0) spec.precision = quality.precision;
        if (quality.passband_end > 0.0) spec.passband_end = quality.passband_end;
        if (quality.stopband_begin > 0.0) spec.stopband_begin = quality.stopband_begin;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        soxr_t handle = soxr_create(in_rate, out_rate, static_cast<unsigned>(channels), &error, &io, &spec, &runtime);
        if (error || !handle) return nullptr;
        return std::unique_ptr<Converter>(new Soxr(handle, channels, double(out_rate) / double(in_rate)));
    }
    ~Soxr() override { soxr_delete(handle_); }

    void process(std::span<const float> input, std::vector<float>& out) override {
        std::size_t frames = input.size() / channels_;
        const float* at = input.data();
        while (frames > 0) {
            std::size_t used = 0, made = 0;
            const std::size_t room = static_cast<std::size_t>(double(frames) * ratio_) + 64;
            const std::size_t base = out.size();
            out.resize(base + room * channels_);
            soxr_process(handle_, at, frames, &used, out.data() + base, room, &made);
            out.resize(base + made * channels_);
            at += used * channels_;
            frames -= used;
        }
    }
    void flush(std::vector<float>& out) override {
        for (;;) {
            constexpr std::size_t kRoom = 4096;
            std::size_t made = 0;
            const std::size_t base = out.size();
            out.resize(base + kRoom * channels_);
            soxr_process(handle_, nullptr, 0, nullptr, out.data() + base, kRoom, &made);
            out.resize(base + made * channels_);
            if (made == 0) return;
        }
    }

private:
    Soxr(soxr_t handle, std::size_t channels, double ratio) : handle_(handle), channels_(channels), ratio_(ratio) {}
    soxr_t handle_;
    std::size_t channels_;
    double ratio_;
};
#endif

// Makes a converter for one direction, or none when it cannot be built.
using Maker = std::unique_ptr<Converter> (*)(std::uint32_t, std::uint32_t, std::size_t);

// --- speed -------------------------------------------------------------------

void measure_speed(benchmark::State& state, Maker make) {
    constexpr std::size_t kChannels = 2;
    constexpr double kInputRate = 44100.0;
    auto converter = make(44100, 48000, kChannels);
    if (!converter) {
        state.SkipWithError("converter not created");
        return;
    }
    std::vector<float> input(kPacketFrames * kChannels);
    for (std::size_t i = 0; i < kPacketFrames; ++i) {
        input[2 * i] = 0.5f * std::sin(0.142f * float(i));
        input[2 * i + 1] = 0.3f * std::sin(0.031f * float(i) + 1.0f);
    }
    std::vector<float> out;
    out.reserve(4 * kPacketFrames * kChannels);
    for (auto _ : state) {
        out.clear();  // keeps capacity: only the conversion is measured
        converter->process(input, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds_of_audio = double(state.iterations()) * kPacketFrames / kInputRate;
    state.counters["realtime_x"] = benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsRate);
}

// --- quality -----------------------------------------------------------------

constexpr double kAmplitude = 0.5;
constexpr std::size_t kToneFrames = 1 << 16;     // input frames per tone
constexpr std::size_t kSettleFrames = 1 << 13;   // output frames left out at either end
constexpr double kPassbandTop = 20000.0;

// A tone through a fresh mono converter: the settled middle of its output.
std::vector<double> convert_tone(Maker make, std::uint32_t in_rate, std::uint32_t out_rate, double hz) {
    auto converter = make(in_rate, out_rate, 1);
    if (!converter) return {};
    std::vector<float> input(kToneFrames);
    for (std::size_t i = 0; i < kToneFrames; ++i)
        input[i] = float(kAmplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / in_rate));
    std::vector<float> out;
    for (std::size_t at = 0; at < input.size(); at += kPacketFrames)
        converter->process(std::span<const float>(input).subspan(at, std::min(kPacketFrames, input.size() - at)), out);
    converter->flush(out);
    if (out.size() < 3 * kSettleFrames) return {};
    return std::vector<double>(out.begin() + kSettleFrames, out.end() - kSettleFrames);
}

// The least-squares sinusoid of `hz` in `x`: its amplitude and what is left.
struct Fit {
    double amplitude = 0.0;
    double residual_power = 0.0;
    double fitted_power = 0.0;
    std::vector<double> residual;
};
Fit fit_sinusoid(const std::vector<double>& x, double hz, double rate) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(w * double(n)), c = std::cos(w * double(n));
        ss += s * s, sc += s * c, cc += c * c, xs += x[n] * s, xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    Fit fit;
    fit.amplitude = std::hypot(a, b);
    fit.residual.resize(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double model = a * std::sin(w * double(n)) + b * std::cos(w * double(n));
        fit.fitted_power += model * model;
        fit.residual[n] = x[n] - model;
        fit.residual_power += fit.residual[n] * fit.residual[n];
    }
    return fit;
}

double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

double power(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0.0 : sum / double(x.size());
}

// Log-spaced from 20 Hz to the top of the pass band.
std::vector<double> sweep_tones() {
    std::vector<double> tones;
    constexpr int kSteps = 48;
    for (int i = 0; i <= kSteps; ++i) tones.push_back(20.0 * std::pow(kPassbandTop / 20.0, double(i) / kSteps));
    return tones;
}

void measure_quality(benchmark::State& state, Maker make) {
    double gain_high = -1e9, gain_low = 1e9, image = -1e9, alias = -1e9, thdn_worst = -1e9, thdn_sum = 0;
    int thdn_count = 0;
    for (auto _ : state) {
        struct Way {
            std::uint32_t in, out;
        };
        for (const Way way : {Way{44100, 48000}, Way{48000, 44100}}) {
            for (const double hz : sweep_tones()) {
                const auto y = convert_tone(make, way.in, way.out, hz);
                if (y.empty()) {
                    state.SkipWithError("converter not created");
                    return;
                }
                const Fit tone = fit_sinusoid(y, hz, way.out);
                const double gain = db(tone.amplitude / kAmplitude);
                gain_high = std::max(gain_high, gain), gain_low = std::min(gain_low, gain);
                const double thdn = 10.0 * std::log10(std::max(tone.residual_power / tone.fitted_power, 1e-24));
                thdn_worst = std::max(thdn_worst, thdn), thdn_sum += thdn, ++thdn_count;
                if (way.in == 44100) {
                    // The image at 44.1 kHz - f, folded back below 24 kHz when above it,
                    // looked for in what the tone leaves (so the tone cannot leak into it).
                    double at = 44100.0 - hz;
                    if (at > 24000.0) at = 48000.0 - at;
                    image = std::max(image, db(fit_sinusoid(tone.residual, at, way.out).amplitude / kAmplitude));
                }
            }
        }
        for (double hz = 22100.0; hz <= 23900.0; hz += 100.0) {
            const auto y = convert_tone(make, 48000, 44100, hz);
            // All of the output is alias; a sinusoid's power is amplitude^2 / 2.
            alias = std::max(alias, db(std::sqrt(2.0 * power(y)) / kAmplitude));
        }
    }
    state.counters["ripple_db"] = gain_high - gain_low;
    state.counters["image_db"] = image;
    state.counters["alias_db"] = alias;
    state.counters["rejection_db"] = std::max(image, alias);
    state.counters["thdn_worst_db"] = thdn_worst;
    state.counters["thdn_mean_db"] = thdn_count ? thdn_sum / thdn_count : 0.0;
}

// --- the converters ------------------------------------------------------------

#ifdef LARKSPIN_HAVE_SOXR
// Our converter's bands: flat to 0.95 of the lower Nyquist frequency, with a
// Blackman-Harris transition about 300 Hz wide on either side of the cut. libsoxr
// is given the same bands at 20 bits (its fastest setting that comes near our
// figures, just short of them) and at 21 bits (the first that reaches our
// rejection and THD+N; above 20 bits it computes in double precision). Its own
// high-quality default (20 bits, pass band to 0.913) is measured for reference.
constexpr SoxrQuality kSoxr20Bits{SOXR_20_BITQ, 20, 0.93, 0.965};
constexpr SoxrQuality kSoxr21Bits{SOXR_20_BITQ, 21, 0.93, 0.965};
constexpr SoxrQuality kSoxrHighQuality{SOXR_HQ};

std::unique_ptr<Converter> make_soxr_20(std::uint32_t in, std::uint32_t out, std::size_t channels) {
    return Soxr::make(in, out, channels, kSoxr20Bits);
}
std::unique_ptr<Converter> make_soxr_21(std::uint32_t in, std::uint32_t out, std::size_t channels) {
    return Soxr::make(in, out, channels, kSoxr21Bits);
}
std::unique_ptr<Converter> make_soxr_hq(std::uint32_t in, std::uint32_t out, std::size_t channels) {
    return Soxr::make(in, out, channels, kSoxrHighQuality);
}
#endif

void BM_Resample44100To48000Stereo(benchmark::State& state) { measure_speed(state, &Ours::make); }
BENCHMARK(BM_Resample44100To48000Stereo);
void BM_ResamplerQuality(benchmark::State& state) { measure_quality(state, &Ours::make); }
BENCHMARK(BM_ResamplerQuality)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef LARKSPIN_HAVE_SOXR
void BM_Soxr20Bits44100To48000Stereo(benchmark::State& state) { measure_speed(state, &make_soxr_20); }
BENCHMARK(BM_Soxr20Bits44100To48000Stereo);
void BM_Soxr20BitsQuality(benchmark::State& state) { measure_quality(state, &make_soxr_20); }
BENCHMARK(BM_Soxr20BitsQuality)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Soxr21Bits44100To48000Stereo(benchmark::State& state) { measure_speed(state, &make_soxr_21); }
BENCHMARK(BM_Soxr21Bits44100To48000Stereo);
void BM_Soxr21BitsQuality(benchmark::State& state) { measure_quality(state, &make_soxr_21); }
BENCHMARK(BM_Soxr21BitsQuality)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_SoxrHq44100To48000Stereo(benchmark::State& state) { measure_speed(state, &make_soxr_hq); }
BENCHMARK(BM_SoxrHq44100To48000Stereo);
void BM_SoxrHqQuality(benchmark::State& state) { measure_quality(state, &make_soxr_hq); }
BENCHMARK(BM_SoxrHqQuality)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
