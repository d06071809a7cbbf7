#pragma once
// What "track_spectrogram" answers: the 8-bit cells as one Base64 text and the
// numbers the interface needs to draw the axes.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::library::spectrogram {

struct SpectrogramDto {
    std::uint32_t sample_rate = 0;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    double seconds_per_column = 0.0;
    double duration_seconds = 0.0;
    double range_db = 0.0;
    std::string cells;  // Base64, columns × rows bytes once decoded
    std::optional<double> cutoff_hz;
};

constexpr auto describe(wire::Tag<SpectrogramDto>) {
    return wire::record<SpectrogramDto>(
        "Spectrogram", wire::field("sampleRate", &SpectrogramDto::sample_rate),
        wire::field("columns", &SpectrogramDto::columns), wire::field("rows", &SpectrogramDto::rows),
        wire::field("secondsPerColumn", &SpectrogramDto::seconds_per_column),
        wire::field("durationSeconds", &SpectrogramDto::duration_seconds),
        wire::field("rangeDb", &SpectrogramDto::range_db), wire::field("cells", &SpectrogramDto::cells),
        wire::field("cutoffHz", &SpectrogramDto::cutoff_hz));
}

}  // namespace larkspin::library::spectrogram
