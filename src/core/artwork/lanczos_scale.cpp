#include "core/artwork/lanczos_scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>

namespace larkspin::artwork {
namespace {

constexpr double kLanczosSupport = 3.0;
constexpr std::size_t kChannels = 4;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double at = x * std::numbers::pi;
    return std::sin(at) / at;
}

double lanczos3(double x) {
    if (x <= -kLanczosSupport || x >= kLanczosSupport) return 0.0;
    return sinc(x) * sinc(x / kLanczosSupport);
}

// Which input samples each output sample of one axis reads, and how much of
// each: `count[i]` weights from `first[i]` on, at `weights[i * span]`.
struct AxisTaps {
    std::vector<std::size_t> first;
    std::vector<std::size_t> count;
    std::vector<float> weights;
    std::size_t span = 0;
};

// Output sample i covers the input from i * scale to (i + 1) * scale; the
// filter sits on the centre of that span and is cut at the picture's edges, the
// weights left summing to one.
AxisTaps taps_for(std::size_t in, std::size_t out) {
    const double scale = static_cast<double>(in) / static_cast<double>(out);
    const double widen = std::max(scale, 1.0);
    const double support = kLanczosSupport * widen;
    AxisTaps taps;
    taps.span = static_cast<std::size_t>(std::ceil(support)) * 2 + 1;
    taps.first.resize(out);
    taps.count.resize(out);
    taps.weights.assign(out * taps.span, 0.0F);
    std::vector<double> raw(taps.span);
    for (std::size_t i = 0; i < out; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * scale;
        const auto lo = static_cast<std::size_t>(std::max(0.0, std::floor(centre - support + 0.5)));
        const auto hi = std::clamp(static_cast<std::size_t>(std::max(0.0, std::floor(centre + support + 0.5))),
                                   lo + 1, std::min(in, lo + taps.span));
        double total = 0.0;
        for (std::size_t x = lo; x < hi; ++x) {
            raw[x - lo] = lanczos3((static_cast<double>(x) + 0.5 - centre) / widen);
            total += raw[x - lo];
        }
        taps.first[i] = lo;
        taps.count[i] = hi - lo;
        float* weights = &taps.weights[i * taps.span];
        // A window of zero weight can only be one tap cut at an edge: it takes
        // that sample whole.
        if (total == 0.0) raw[0] = total = 1.0;
        for (std::size_t x = 0; x < hi - lo; ++x) weights[x] = static_cast<float>(raw[x] / total);
    }
    return taps;
}

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0F, 255.0F) + 0.5F);
}

// Every source row scaled across to `width` samples, in floats; none when
// `stop` came first.
std::optional<std::vector<float>> scale_rows(const RgbaPixels& source, std::size_t width,
                                             const std::stop_token& stop) {
    const AxisTaps taps = taps_for(source.width, width);
    // Grown a row at a time within the room reserved, as each row is made: a
    // large source's rows zeroed at once were a piece of work no stop could cut.
    const std::size_t row_floats = width * kChannels;
    std::vector<float> rows;
    rows.reserve(static_cast<std::size_t>(source.height) * row_floats);
    for (std::size_t y = 0; y < source.height; ++y) {
        if (stop.stop_requested()) return std::nullopt;
        rows.resize((y + 1) * row_floats);
        const std::uint8_t* in = &source.rgba[y * source.width * kChannels];
        float* out = &rows[y * row_floats];
        for (std::size_t x = 0; x < width; ++x) {
            std::array<float, kChannels> sum{};
            const float* weights = &taps.weights[x * taps.span];
            const std::uint8_t* pixel = in + taps.first[x] * kChannels;
            for (std::size_t k = 0; k < taps.count[x]; ++k, pixel += kChannels)
                for (std::size_t c = 0; c < kChannels; ++c) sum[c] += weights[k] * pixel[c];
            std::copy(sum.begin(), sum.end(), out + x * kChannels);
        }
    }
    return rows;
}

}  // namespace

bool premultiply_alpha(RgbaPixels& pixels, const std::stop_token& stop) noexcept {
    const std::size_t row_bytes = std::max<std::size_t>(static_cast<std::size_t>(pixels.width) * kChannels, kChannels);
    for (std::size_t at = 0; at + kChannels <= pixels.rgba.size(); at += kChannels) {
        if (at % row_bytes == 0 && stop.stop_requested()) return false;
        const unsigned alpha = pixels.rgba[at + 3];
        for (std::size_t c = 0; c < 3; ++c)
            pixels.rgba[at + c] = static_cast<std::uint8_t>((pixels.rgba[at + c] * alpha + 127) / 255);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> scale_premultiplied_to_rgb(const RgbaPixels& premultiplied,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    const std::stop_token& stop) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0);
    if (premultiplied.width == 0 || premultiplied.height == 0 || width == 0 || height == 0) return rgb;
    const auto across = scale_rows(premultiplied, width, stop);
    if (!across) return std::nullopt;
    const std::vector<float>& rows = *across;
    const AxisTaps taps = taps_for(premultiplied.height, height);
    const std::size_t row_floats = static_cast<std::size_t>(width) * kChannels;
    std::vector<float> sum(row_floats);
    for (std::size_t y = 0; y < height; ++y) {
        if (stop.stop_requested()) return std::nullopt;
        std::fill(sum.begin(), sum.end(), 0.0F);
        const float* weights = &taps.weights[y * taps.span];
        for (std::size_t k = 0; k < taps.count[y]; ++k) {
            const float* row = &rows[(taps.first[y] + k) * row_floats];
            for (std::size_t i = 0; i < row_floats; ++i) sum[i] += weights[k] * row[i];
        }
        std::uint8_t* out = &rgb[y * width * 3];
        for (std::size_t x = 0; x < width; ++x) {
            const float* pixel = &sum[x * kChannels];
            const float alpha = std::clamp(pixel[3], 0.0F, 255.0F);
            // Wholly transparent stays black, as the alpha it had carries no colour.
            if (alpha < 0.5F) continue;
            for (std::size_t c = 0; c < 3; ++c) out[x * 3 + c] = to_byte(pixel[c] * 255.0F / alpha);
        }
    }
    return rgb;
}

}  // namespace larkspin::artwork
