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

// The measures a track's stored analysis and its interface form share, in
// their order.
struct TrackMeasures {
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

    bool operator==(const TrackMeasures&) const = default;
};

constexpr auto describe(wire::Tag<TrackMeasures>) {
    using M = TrackMeasures;
    return wire::record<M>(
        "TrackMeasures", wire::field("track_id", &M::track_id), wire::field("bpm", &M::bpm),
        wire::field("bpm_confidence", &M::bpm_confidence), wire::field("energy", &M::energy),
        wire::field("musical_key", &M::musical_key), wire::field("key_confidence", &M::key_confidence),
        wire::field("loudness_lufs", &M::loudness_lufs), wire::field("replay_gain_db", &M::replay_gain_db),
        wire::field("peak", &M::peak), wire::field("cutoff_hz", &M::cutoff_hz));
}

// One row of the read-back query of a track's analysis, read by column name.
struct TrackAnalysisRow : TrackMeasures {
    std::optional<std::int64_t> bandwidth_version;
    bool fake = false;
    std::int64_t analyzed_at = 0;
};

constexpr auto describe(wire::Tag<TrackAnalysisRow>) {
    using R = TrackAnalysisRow;
    return wire::record<R>("TrackAnalysisRow", wire::embed<TrackMeasures>(),
                           wire::field("bandwidth_version", &R::bandwidth_version), wire::field("fake", &R::fake),
                           wire::field("analyzed_at", &R::analyzed_at));
}

// The interface's form of a track's analysis.
struct TrackAnalysis : TrackMeasures {
    bool bandwidth_measured = false;
    bool probable_fake_lossless = false;
    std::int64_t analyzed_at = 0;

    bool operator==(const TrackAnalysis&) const = default;

    static TrackAnalysis from_row(TrackAnalysisRow row) {
        TrackAnalysis dto;
        static_cast<TrackMeasures&>(dto) = std::move(static_cast<TrackMeasures&>(row));
        dto.bandwidth_measured = row.bandwidth_version.has_value();
        dto.probable_fake_lossless = row.fake;
        dto.analyzed_at = row.analyzed_at;
        return dto;
    }
};

constexpr auto describe(wire::Tag<TrackAnalysis>) {
    using D = TrackAnalysis;
    return wire::record<D>("TrackAnalysis", wire::embed<TrackMeasures>(),
                           wire::field("bandwidth_measured", &D::bandwidth_measured),
                           wire::field("probable_fake_lossless", &D::probable_fake_lossless),
                           wire::field("analyzed_at", &D::analyzed_at));
}

}  // namespace larkspin::analysis
