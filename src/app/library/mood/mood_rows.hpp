/*
 * Defines the two row shapes that mood_radio.cpp reads from its candidate statements before
 * turning them into MoodCandidate values. Each struct comes with a describe function that pairs
 * column names with fields, and with small constexpr switches for the row reader. These overloads
 * take a wire::Tag of the struct, so argument-dependent lookup finds them in this namespace, where
 * they need to stay.
 */
#pragma once
// The candidate rows of the mood radio, read by column name. Their real columns
// are track_analysis values (REAL affinity) or averages of them, so a row holds
// REAL values there or NULL: an INTEGER fails the row like any other class.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::library::mood_radio {

// One row of kMoodCandidatesSql. The tempo is not optional because the filter admits only tracks
// with a tempo above 0; the other measures may be missing.
struct MoodTrackCandidateRow {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> primary_artist;
    double bpm = 0;
    std::optional<double> bpm_confidence;
    std::optional<double> loudness_lufs;
    std::optional<double> energy;
    std::optional<std::string> genres;
};

constexpr auto describe(wire::Tag<MoodTrackCandidateRow>) {
    using T = MoodTrackCandidateRow;
    // The names must equal the AS names in the statement, since columns are matched by name and
    // not by position.
    return wire::record<T>("MoodTrackCandidateRow", wire::field("track_id", &T::track_id),
                           wire::field("primary_artist", &T::primary_artist), wire::field("bpm", &T::bpm),
                           wire::field("bpm_confidence", &T::bpm_confidence),
                           wire::field("loudness_lufs", &T::loudness_lufs), wire::field("energy", &T::energy),
                           wire::field("genres", &T::genres));
}
constexpr bool null_reads_zero(wire::Tag<MoodTrackCandidateRow>) { return true; }

// One row of kMoodRecordsSql, with averages over the record's tracks that are not excluded from
// the mood.
struct MoodAlbumCandidateRow {
    std::int64_t album_id = 0;
    // Leaves out excluded tracks, so it matches what the record adds to the list.
    std::int64_t track_count = 0;
    std::optional<std::int64_t> primary_artist;
    std::optional<double> avg_bpm;
    // Empty when at least one measured track has no confidence.
    std::optional<double> avg_confidence;
    std::optional<double> avg_lufs;
    std::optional<double> avg_energy;
};

constexpr auto describe(wire::Tag<MoodAlbumCandidateRow>) {
    using T = MoodAlbumCandidateRow;
    return wire::record<T>("MoodAlbumCandidateRow", wire::field("album_id", &T::album_id),
                           wire::field("track_count", &T::track_count),
                           wire::field("primary_artist", &T::primary_artist), wire::field("avg_bpm", &T::avg_bpm),
                           wire::field("avg_confidence", &T::avg_confidence), wire::field("avg_lufs", &T::avg_lufs),
                           wire::field("avg_energy", &T::avg_energy));
}
constexpr bool null_reads_zero(wire::Tag<MoodAlbumCandidateRow>) { return true; }
constexpr bool reals_refuse_integers(wire::Tag<MoodTrackCandidateRow>) { return true; }
// AVG in SQLite gives a floating-point result even over integers, so the averages meet this
// condition.
constexpr bool reals_refuse_integers(wire::Tag<MoodAlbumCandidateRow>) { return true; }

}  // namespace larkspin::library::mood_radio
