/*
 * Holds the plain data of the yearly review: the report, its nested parts, and the raw mood row
 * that is reduced to a WrappedMood before it enters the report. Each type is paired with a
 * describe function that lists its wire names and member pointers. A new member therefore stays
 * out of the described record until it is added there as well.
 */
#pragma once
// The yearly review as the interface receives it, and the mood sums it is
// computed from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/artwork/stats_paths.hpp"
#include "core/repository/stats_rows.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::discovery::wrapped {

// One month's share of the year; a month without plays keeps both zeros.
struct MonthListening {
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    bool operator==(const MonthListening&) const = default;
};
// The tag carries the type as a template argument, so argument-dependent lookup can find this
// overload in the type's own namespace. It should stay beside the type.
constexpr auto describe(wire::Tag<MonthListening>) {
    return wire::record<MonthListening>("MonthListening", wire::field("plays", &MonthListening::plays),
                                     wire::field("listened_ms", &MonthListening::listened_ms));
}

struct WrappedMood {
    // Beats per minute averaged by listened time, from the confident readings if they have any
    // weight, else from all readings.
    std::optional<double> avg_bpm;
    // Average loudness in LUFS, weighted by listened time; absent when no analysed play has a
    // loudness.
    std::optional<double> avg_lufs;
    // One of "chill", "warm", "groove", "energetic" and "fire"; absent when neither an energy nor
    // a tempo average exists.
    std::optional<std::string> energy;
    bool operator==(const WrappedMood&) const = default;
};
constexpr auto describe(wire::Tag<WrappedMood>) {
    return wire::record<WrappedMood>("WrappedMood", wire::field("avg_bpm", &WrappedMood::avg_bpm),
                                     wire::field("avg_lufs", &WrappedMood::avg_lufs),
                                     wire::field("energy", &WrappedMood::energy));
}

struct FirstListen {
    std::int64_t track_id = 0;
    std::string title;
    // Absent when the statement yields no credited name for the track.
    std::optional<std::string> artist_name;
    // Unix milliseconds, unlike the local date texts of the streak.
    std::int64_t played_at = 0;
    bool operator==(const FirstListen&) const = default;
};
constexpr auto describe(wire::Tag<FirstListen>) {
    using T = FirstListen;
    return wire::record<T>("FirstListen", wire::field("track_id", &T::track_id), wire::field("title", &T::title),
                           wire::field("artist_name", &T::artist_name), wire::field("played_at", &T::played_at));
}

// The longest run of consecutive local days with plays; start and end in
// "%Y-%m-%d".
struct ListeningStreak {
    // Counts both ends: 2024-02-28 to 2024-03-01 is 3 days. Only days inside the reviewed year
    // count, so a run over New Year is cut at the boundary.
    std::int64_t days = 0;
    std::string start;
    std::string end;
    bool operator==(const ListeningStreak&) const = default;
};
constexpr auto describe(wire::Tag<ListeningStreak>) {
    return wire::record<ListeningStreak>("ListeningStreak", wire::field("days", &ListeningStreak::days),
                                         wire::field("start", &ListeningStreak::start),
                                         wire::field("end", &ListeningStreak::end));
}

// Listened-time weighted sums of the year's analysed plays, each with the
// listened time of the plays that have that value. Columns are read each sum
// beside its weight, so a failing row names the first bad column in that order.
struct MoodAggregateRow {
    // The sums are absent, not 0, when no play has the value, because SQL's SUM over nothing but
    // NULL is NULL.
    std::optional<double> bpm_sum;
    std::optional<double> trusted_bpm_sum;
    std::optional<double> energy_sum;
    std::optional<double> lufs_sum;
    // Milliseconds. Each value needs its own weight: with 60000 ms at 120 bpm and 60000 ms without
    // a tempo, the weight is 60000 and the average stays 120 instead of falling to 60.
    std::optional<std::int64_t> bpm_weight;
    std::optional<std::int64_t> trusted_bpm_weight;
    std::optional<std::int64_t> energy_weight;
    std::optional<std::int64_t> lufs_weight;
};
constexpr auto describe(wire::Tag<MoodAggregateRow>) {
    using T = MoodAggregateRow;
    // This order, not the members' order above, is the one the columns are read in, and it follows
    // the select list of kMoodSql.
    return wire::record<T>("MoodAggregateRow", wire::field("bpm_sum", &T::bpm_sum),
                           wire::field("bpm_weight", &T::bpm_weight),
                           wire::field("trusted_bpm_sum", &T::trusted_bpm_sum),
                           wire::field("trusted_bpm_weight", &T::trusted_bpm_weight),
                           wire::field("energy_sum", &T::energy_sum),
                           wire::field("energy_weight", &T::energy_weight), wire::field("lufs_sum", &T::lufs_sum),
                           wire::field("lufs_weight", &T::lufs_weight));
}

// The default values already describe an empty year, except that by_month and by_hour get their
// fixed lengths only when the calendar part is filled.
struct WrappedReport {
    std::int32_t year = 0;
    std::int64_t total_plays = 0;
    std::int64_t total_listened_ms = 0;
    std::int64_t unique_tracks = 0;
    std::int64_t unique_artists = 0;
    // Tracks without an album add nothing here, since COUNT(DISTINCT) ignores NULL.
    std::int64_t unique_albums = 0;
    // Best first, at most kTopTracks entries; artists and albums have their own limits.
    std::vector<TopTrack> top_tracks;
    std::vector<TopArtist> top_artists;
    std::vector<TopAlbum> top_albums;
    // Twelve entries, January first.
    std::vector<MonthListening> by_month;
    // Plays per local hour, 24 entries with hour 0 first, summed over the whole year.
    std::vector<std::int64_t> by_hour;
    // The day with the most listened time, not the most plays; absent for a year without plays.
    std::optional<DayListening> most_active_day;
    WrappedMood mood;
    std::optional<FirstListen> first_listen;
    std::optional<ListeningStreak> streak;
};
constexpr auto describe(wire::Tag<WrappedReport>) {
    using T = WrappedReport;
    return wire::record<T>(
        "WrappedReport", wire::field("year", &T::year), wire::field("total_plays", &T::total_plays),
        wire::field("total_listened_ms", &T::total_listened_ms), wire::field("unique_tracks", &T::unique_tracks),
        wire::field("unique_artists", &T::unique_artists), wire::field("unique_albums", &T::unique_albums),
        wire::field("top_tracks", &T::top_tracks), wire::field("top_artists", &T::top_artists),
        wire::field("top_albums", &T::top_albums), wire::field("by_month", &T::by_month),
        wire::field("by_hour", &T::by_hour), wire::field("most_active_day", &T::most_active_day),
        wire::field("mood", &T::mood), wire::field("first_listen", &T::first_listen),
        wire::field("streak", &T::streak));
}

}  // namespace larkspin::discovery::wrapped
