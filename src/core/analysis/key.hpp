#pragma once
// The musical key of a file from its decimated mono signal (11025 to 22050 Hz):
// whitened 4096-point spectra between 40 Hz and 1000 Hz folded into a 12-bin
// chroma profile, averaged over the file and correlated with 24 key templates.
//
// Streaming: construct with the decimated rate, push mono samples one at a time
// or in blocks of any length, then `finish()` once. Deterministic to the bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis/sliding_frames.hpp"
#include "core/dsp/fft.hpp"

namespace larkspin::analysis {

enum class KeyMode : std::uint8_t { Major = 0, Minor = 1, None = 2 };

struct KeyEstimate {
    double confidence = 0.0;  // 0..1; 0 when there is no key
    std::uint8_t tonic = 0;   // pitch class, 0 = C … 11 = B
    KeyMode mode = KeyMode::None;
    bool operator==(const KeyEstimate&) const = default;
};

using ChromaProfile = std::array<double, 12>;  // pitch class C first, summing to 1

// The key profiles from the tonic upwards, indexed by KeyMode (major, minor).
inline constexpr std::array<std::array<double, 12>, 2> kKeyTemplates = {{
    {6.6, 2.0, 3.5, 2.3, 4.6, 4.0, 2.5, 5.2, 2.4, 3.7, 2.3, 3.4},
    {6.5, 2.7, 3.5, 5.4, 2.6, 3.5, 2.5, 5.2, 4.0, 2.7, 4.3, 3.2},
}};

struct KeyResult {
    std::optional<ChromaProfile> profile;  // none with too little tonal material
    KeyEstimate key;
};

// The best of the 24 keys for a profile (ties: the earlier of C major, C minor,
// C# major, …); mode none when no key correlates positively.
KeyEstimate key_from_profile(const ChromaProfile& profile);

// Pearson correlation of two equally long lists; 0 when either is constant.
double profile_correlation(std::span<const double> a, std::span<const double> b);

class KeyAnalyzer {
public:
    explicit KeyAnalyzer(double rate);

    void push(float sample);
    void push(std::span<const float> samples);

    // Needs at least 30 frames (4096 + 29 × 2048 samples) with tonal content.
    KeyResult finish() const;

private:
    struct PitchBin {
        std::size_t bin;
        std::uint8_t pitch_class;
        float weight;
        std::size_t radius;
    };
    void process_frame();

    std::optional<dsp::Fft> fft_;
    std::vector<float> window_;
    std::vector<PitchBin> pitch_bins_;
    std::size_t lo_ = 0, hi_ = 0;
    std::vector<float> magnitudes_, prefix_, whitened_;
    SlidingFrames input_;
    std::array<double, 12> accumulator_{};
    std::uint64_t frames_ = 0;
};

}  // namespace larkspin::analysis
