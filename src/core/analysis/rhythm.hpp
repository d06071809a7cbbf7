#pragma once
// Onset envelope, energy and tempo of a file from its decimated mono signal
// (11025 to 22050 Hz). The energy figure is built from spectral flux, onset rate,
// spectral centroid and level spread rather than absolute level, so loudness
// normalisation does not erase it. The beats come from the beat tracker
// (core/analysis/beats.hpp) once a tempo is known.
//
// Streaming: construct with the decimated rate, push mono samples one at a time
// or in blocks of any length, then `finish()` once. Under six seconds of audio
// there is neither tempo nor energy. Deterministic to the bit.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis/sliding_frames.hpp"
#include "core/dsp/fft.hpp"

namespace larkspin::analysis {

struct RhythmFeatures {
    bool found = false;            // a tempo was found
    double bpm = 0.0;              // meaningful when found
    double confidence = 0.0;       // 0..1, meaningful when found
    double salience = 0.0;         // how far the tempo stands above unrelated candidates
    double octave_clarity = 0.0;   // how far it stands above its double and half
    double window_agreement = 0.0; // share of 8-second windows that agree with it
    bool has_energy = false;
    double energy = 0.0;           // 0..1, meaningful when has_energy
    double mean_flux = 0.0;
    double onset_rate = 0.0;       // onset peaks per second
    double centroid_hz = 0.0;
    double level_spread_db = 0.0;
    std::vector<double> beats;     // seconds, ascending; empty when none
};

class RhythmAnalyzer {
public:
    static constexpr std::size_t kHop = 128;  // decimated samples per onset frame

    explicit RhythmAnalyzer(double rate);

    void push(float sample);
    void push(std::span<const float> samples);

    RhythmFeatures finish() const;

private:
    void process_frame();

    double rate_;
    std::optional<dsp::Fft> fft_;
    std::vector<float> window_;
    std::size_t bins_;
    SlidingFrames input_;
    std::vector<float> prev_db_;
    bool had_prev_ = false;
    std::vector<float> flux_;
    std::vector<float> level_;
    double centroid_sum_ = 0.0;
    std::size_t centroid_count_ = 0;
};

}  // namespace larkspin::analysis
