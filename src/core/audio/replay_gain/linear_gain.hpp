#pragma once
// The ReplayGain factor applied to a track: which of its loudness values counts
// (track or album), the pre-amplification, the fallback for untagged tracks and
// the cap that keeps the boosted peak from clipping. Pure arithmetic; any thread.
#include <cstdint>
#include <optional>

namespace larkspin::replay_gain {

// A track's loudness data. Gains in dB, peaks linear.
struct ReplayGainValues {
    std::optional<double> track_gain_db;
    std::optional<double> track_peak;
    std::optional<double> album_gain_db;
    std::optional<double> album_peak;
    // The peak may be under-reported: never allow a boost past 0 dB on its word.
    bool peak_untrusted = false;

    friend bool operator==(const ReplayGainValues&, const ReplayGainValues&) = default;
};

enum class ReplayGainMode : std::uint8_t { Track, Album, Automatic };

struct ReplayGainSettings {
    double preamp_db = 0.0;
    double fallback_db = 0.0;  // gain of a track without ReplayGain values
    ReplayGainMode mode = ReplayGainMode::Automatic;
    bool enabled = false;
    bool prevent_clipping = true;
};

// The linear factor for `values` under `settings`; 1.0 when disabled. In automatic
// mode `prefer_track` false selects album gain.
float linear_gain(const ReplayGainValues& values, const ReplayGainSettings& settings, bool prefer_track) noexcept;

}  // namespace larkspin::replay_gain
