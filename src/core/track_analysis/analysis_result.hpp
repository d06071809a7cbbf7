#pragma once
// What one decoding pass over an audio file measured. Every measure that needs
// more audio than the file holds is absent; the peak is always there (0 for
// silence).
#include <optional>
#include <vector>

#include "core/analysis/key.hpp"
#include "core/analysis/rhythm.hpp"
#include "core/analysis/spectrum.hpp"

namespace larkspin::analysis {

struct AnalysisResult {
    std::optional<double> loudness_lufs;
    // -18 - loudness_lufs: present exactly when the loudness is.
    std::optional<double> replay_gain_db;
    std::optional<double> bpm;
    std::optional<double> bpm_confidence;  // present exactly when bpm is
    std::optional<double> energy;
    RhythmFeatures rhythm;
    std::optional<ChromaProfile> key_profile;
    BandwidthVerdict bandwidth;  // not measured when no block was counted
    std::vector<double> beats;   // seconds from the start, ascending
    KeyEstimate key;
    double peak = 0.0;  // largest absolute sample, full scale 1.0
};

// The gain that brings a track measured at `loudness_lufs` to -18 LUFS.
inline double replay_gain_for(double loudness_lufs) { return -18.0 - loudness_lufs; }

}  // namespace larkspin::analysis
