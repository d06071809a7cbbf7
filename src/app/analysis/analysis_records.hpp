#pragma once
// What the analysis commands answer and send: the progress of a library pass,
// its summary, and one track's stored analysis as a row and as its answer.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::analysis {

struct AnalysisProgress {
    std::uint32_t processed = 0;
    std::uint32_t total = 0;
    std::optional<std::int64_t> current_track_id;  // none in the last event of a run
    std::uint32_t failed = 0;

    bool operator==(const AnalysisProgress&) const = default;
};

constexpr auto describe(wire::Tag<AnalysisProgress>) {
    using P = AnalysisProgress;
    return wire::record<P>("AnalysisProgress", wire::field("processed", &P::processed),
                           wire::field("total", &P::total), wire::field("current_track_id", &P::current_track_id),
                           wire::field("failed", &P::failed));
}

struct LibraryAnalysisSummary {
    std::uint32_t processed = 0;
    std::uint32_t failed = 0;
    std::uint32_t skipped = 0;  // always 0: an unavailable file counts as processed
    bool cancelled = false;

    bool operator==(const LibraryAnalysisSummary&) const = default;
};

constexpr auto describe(wire::Tag<LibraryAnalysisSummary>) {
    using S = LibraryAnalysisSummary;
    return wire::record<S>("LibraryAnalysisSummary", wire::field("processed", &S::processed),
                           wire::field("failed", &S::failed), wire::field("skipped", &S::skipped),
                           wire::field("cancelled", &S::cancelled));
}

// One row of the read-back query of a track's analysis, read by column name.
struct TrackAnalysisRow {
    std::int64_t track_id = 0;
    std::optional<double> bpm;
    std::optional<double> bpm_confidence;
    std::optional<double> energy;
    std::optional<std::string> musical_key;
    std::optional<double> key_confidence;
    std::optional<double> loudness_lufs;
    std::optional<double> replay_gain_db;
    std::optional<double> peak;
    std::optional<double> cutoff_hz;
    std::optional<std::int64_t> bandwidth_version;
    bool fake = false;
    std::int64_t analyzed_at = 0;
};

constexpr auto describe(wire::Tag<TrackAnalysisRow>) {
    using R = TrackAnalysisRow;
    return wire::record<R>(
        "TrackAnalysisRow", wire::field("track_id", &R::track_id), wire::field("bpm", &R::bpm),
        wire::field("bpm_confidence", &R::bpm_confidence), wire::field("energy", &R::energy),
        wire::field("musical_key", &R::musical_key), wire::field("key_confidence", &R::key_confidence),
        wire::field("loudness_lufs", &R::loudness_lufs), wire::field("replay_gain_db", &R::replay_gain_db),
        wire::field("peak", &R::peak), wire::field("cutoff_hz", &R::cutoff_hz),
        wire::field("bandwidth_version", &R::bandwidth_version), wire::field("fake", &R::fake),
        wire::field("analyzed_at", &R::analyzed_at));
}

// The interface's form of a track's analysis.
struct TrackAnalysisDto {
    std::int64_t track_id = 0;
    std::optional<double> bpm;
    std::optional<double> bpm_confidence;
    std::optional<double> energy;
    std::optional<std::string> musical_key;
    std::optional<double> key_confidence;
    std::optional<double> loudness_lufs;
    std::optional<double> replay_gain_db;
    std::optional<double> peak;
    std::optional<double> cutoff_hz;
    bool bandwidth_measured = false;
    bool probable_fake_lossless = false;
    std::int64_t analyzed_at = 0;

    bool operator==(const TrackAnalysisDto&) const = default;

    static TrackAnalysisDto from_row(TrackAnalysisRow row) {
        return {row.track_id,        row.bpm,           row.bpm_confidence,
                row.energy,          std::move(row.musical_key), row.key_confidence,
                row.loudness_lufs,   row.replay_gain_db, row.peak,
                row.cutoff_hz,       row.bandwidth_version.has_value(), row.fake,
                row.analyzed_at};
    }
};

constexpr auto describe(wire::Tag<TrackAnalysisDto>) {
    using D = TrackAnalysisDto;
    return wire::record<D>(
        "TrackAnalysis", wire::field("track_id", &D::track_id), wire::field("bpm", &D::bpm),
        wire::field("bpm_confidence", &D::bpm_confidence), wire::field("energy", &D::energy),
        wire::field("musical_key", &D::musical_key), wire::field("key_confidence", &D::key_confidence),
        wire::field("loudness_lufs", &D::loudness_lufs), wire::field("replay_gain_db", &D::replay_gain_db),
        wire::field("peak", &D::peak), wire::field("cutoff_hz", &D::cutoff_hz),
        wire::field("bandwidth_measured", &D::bandwidth_measured),
        wire::field("probable_fake_lossless", &D::probable_fake_lossless),
        wire::field("analyzed_at", &D::analyzed_at));
}

}  // namespace larkspin::analysis
