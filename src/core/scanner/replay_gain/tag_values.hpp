#pragma once
// The ReplayGain values a tag declares, checked: gains in dB on the ReplayGain
// 2.0 scale (-18 LUFS), EBU R128 gains converted to it, linear peaks. A value
// that is missing, does not parse or is out of range is absent; the others are
// read regardless.
#include <optional>
#include <string_view>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::replay_gain {

struct ReplayGainTags {
    std::optional<double> track_gain_db;
    std::optional<double> track_peak;
    std::optional<double> album_gain_db;
    std::optional<double> album_peak;
    bool operator==(const ReplayGainTags&) const = default;
};

// Gains above 60 dB either way are not real gains but damaged or misread values.
inline constexpr double kMaxGainDb = 60.0;
// Clipped masters reach a little above full scale; 4 is far beyond any of them.
inline constexpr double kMaxPeak = 4.0;

// Each value from the first item carrying its field, when that value is text. A
// ReplayGain gain that is missing or invalid falls back to the R128 gain of the
// same scope; peaks have no fallback.
ReplayGainTags read_tag_values(const Tag& tag);

// "-6.5 dB", "-6.5dB", "+3.20": trimmed, an optional "dB" (any case) dropped, a
// decimal number of magnitude at most 60.
std::optional<double> parse_db(std::string_view text);

// An R128 gain: a signed 32-bit integer in 1/256 dB relative to -23 LUFS, given
// here relative to -18 LUFS (plus 5 dB); magnitude at most 60.
std::optional<double> parse_r128_gain(std::string_view text);

// A linear peak: a decimal number above 0 and at most 4.
std::optional<double> parse_peak(std::string_view text);

}  // namespace larkspin::scanner::replay_gain
