#include "core/dsp/test_tone.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace larkspin::tone {

ToneTiming tone_timing(std::uint32_t sample_rate) {
    const std::uint64_t r = sample_rate;
    return ToneTiming{.tone = r * 800 / 1000, .step = r * 1100 / 1000, .fade = std::max<std::uint64_t>(1, r * 15 / 1000)};
}

std::uint64_t TestTone::total_frames(std::uint32_t sample_rate) const {
    if (segments.empty()) return 0;
    const ToneTiming t = tone_timing(sample_rate);
    return t.tone + t.step * (segments.size() - 1);
}

std::size_t TestTone::render(std::span<float> buffer, std::uint64_t position, std::uint32_t sample_rate) const noexcept {
    if (sample_rate == 0 || channels == 0 || buffer.size() < channels || segments.empty()) return 0;
    const std::uint64_t total = total_frames(sample_rate);
    if (position >= total) return 0;

    const ToneTiming t = tone_timing(sample_rate);
    const std::uint64_t frames = std::min<std::uint64_t>(buffer.size() / channels, total - position);
    const double rate = sample_rate;
    std::size_t written = 0;
    for (; written < frames; ++written) {
        const std::uint64_t n = position + written;
        const std::uint64_t index = n / t.step;
        if (index >= segments.size()) break;
        const std::uint64_t u = n % t.step;
        float* frame = buffer.data() + written * channels;
        std::fill(frame, frame + channels, 0.0f);
        if (u >= t.tone) continue;

        const ToneSegment& segment = segments[index];
        const std::uint64_t edge = std::min(u, t.tone - 1 - u);
        double amplitude = kTestToneLevel;
        if (edge < t.fade) amplitude *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(edge) / double(t.fade));
        const auto value = static_cast<float>(std::sin(2.0 * std::numbers::pi * segment.frequency * double(n) / rate) *
                                              amplitude);
        for (std::size_t ch : segment.channel_list) {
            if (ch < channels) frame[ch] = value;
        }
    }
    return written;
}

}  // namespace larkspin::tone
