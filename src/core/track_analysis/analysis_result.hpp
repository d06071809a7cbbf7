#pragma once
// What one decoding pass over an audio file measured. Every measure that needs
// more audio than the file holds is absent; the peak is always there (0 for
// silence).
#include <cstdint>
#include <optional>
#include <vector>

namespace larkspin::analysis {

enum class KeyMode : std::uint8_t { None, Major, Minor };

// The key read from the audio: tonic pitch class 0..11 (0 = C).
struct MusicalKey {
    std::uint8_t tonic = 0;
    KeyMode mode = KeyMode::None;
    double confidence = 0.0;
};

struct AnalysisResult {
    std::optional<double> loudness_lufs;
    // -18 - loudness_lufs: present exactly when the loudness is.
    std::optional<double> replay_gain_db;
    std::optional<double> bpm;
    std::optional<double> bpm_confidence;  // present exactly when bpm is
    std::optional<double> energy;
    MusicalKey key;
    // Where the spectrum's high end stops; none when it shows no wall or
    // nothing was measured.
    std::optional<double> cutoff_hz;
    std::vector<double> beats;  // seconds from the start, ascending
    double peak = 0.0;          // largest absolute sample, full scale 1.0
};

// The gain that brings a track measured at `loudness_lufs` to -18 LUFS.
inline double replay_gain_for(double loudness_lufs) { return -18.0 - loudness_lufs; }

}  // namespace larkspin::analysis
