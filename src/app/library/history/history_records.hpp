/*
 * Holds the plain records that carry listening history to the JSON layer, each paired with a
 * describe function naming its wire keys. A member added to a struct must be added to its describe
 * as well to become part of the described record. PlayHistoryRow is the intermediate form: it
 * holds the cover's hash and format, where PlayHistoryEntry has ready paths. The records of single
 * plays share their track fields through the PlayedTrack base.
 */
#pragma once
// The answers of the listening-history views. Field order is the JSON key order.
#include <cstdint>
#include <optional>
#include <string>

#include "core/repository/played_track.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::history {

// A counted play: completed, or at least 15 s listened.
struct ProfileStats {
    std::int64_t liked_count = 0;
    std::int64_t recent_plays_count = 0;  // distinct tracks with a counted play, ever
    bool operator==(const ProfileStats&) const = default;
};

constexpr auto describe(wire::Tag<ProfileStats>) {
    return wire::record<ProfileStats>("ProfileStats", wire::field("liked_count", &ProfileStats::liked_count),
                                      wire::field("recent_plays_count", &ProfileStats::recent_plays_count));
}

// Plays of one local calendar month; `start_ms` is its first local midnight.
struct PlayHistoryMonth {
    std::int32_t year = 0;
    // month_start_ms counts January as 1, so the default 0 is no month.
    std::uint32_t month = 0;
    // In milliseconds; month_start_ms gives 0 when it finds no start, the same as the default
    // here.
    std::int64_t start_ms = 0;
    std::int64_t plays = 0;
    bool operator==(const PlayHistoryMonth&) const = default;
};

constexpr auto describe(wire::Tag<PlayHistoryMonth>) {
    using T = PlayHistoryMonth;
    return wire::record<T>("PlayHistoryMonth", wire::field("year", &T::year), wire::field("month", &T::month),
                           wire::field("start_ms", &T::start_ms), wire::field("plays", &T::plays));
}

// One play of an available track.
struct PlayHistoryEntry : PlayedTrack {
    std::int64_t event_id = 0;
    std::int64_t played_at = 0;
    // By the rule above ProfileStats a play counts from 15000 here or when completed is set: 20000
    // unfinished counts, 9000 unfinished does not.
    std::int64_t listened_ms = 0;
    bool completed = false;
    std::int64_t duration_ms = 0;
    // The cover and its two thumbnail sizes are separate optionals, so one can be present without
    // the others.
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    std::string file_path;
    bool operator==(const PlayHistoryEntry&) const = default;
};

// The embedded track fields come after completed although the base comes first in the struct; the
// order here is the one that sets the keys.
constexpr auto describe(wire::Tag<PlayHistoryEntry>) {
    using T = PlayHistoryEntry;
    return wire::record<T>(
        "PlayHistoryEntry", wire::field("event_id", &T::event_id), wire::field("played_at", &T::played_at),
        wire::field("listened_ms", &T::listened_ms), wire::field("completed", &T::completed),
        wire::embed<PlayedTrack>(), wire::field("duration_ms", &T::duration_ms),
        wire::field("artwork_path", &T::artwork_path), wire::field("artwork_path_1x", &T::artwork_path_1x),
        wire::field("artwork_path_2x", &T::artwork_path_2x), wire::field("file_path", &T::file_path));
}

// One recently played track with its latest counted play.
struct RecentPlayEntry : PlayedTrack {
    std::int64_t duration_ms = 0;
    std::int64_t played_at = 0;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    std::string file_path;
    bool operator==(const RecentPlayEntry&) const = default;
};

// The described name is RecentPlay, not the C++ type name, so renaming the struct must leave this
// text alone to keep it.
constexpr auto describe(wire::Tag<RecentPlayEntry>) {
    using T = RecentPlayEntry;
    return wire::record<T>("RecentPlay", wire::embed<PlayedTrack>(), wire::field("duration_ms", &T::duration_ms),
                           wire::field("played_at", &T::played_at), wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x), wire::field("file_path", &T::file_path));
}

// A row of the history statement, before its artwork paths are made.
struct PlayHistoryRow : PlayedTrack {
    std::int64_t event_id = 0;
    std::int64_t played_at = 0;
    std::int64_t listened_ms = 0;
    bool completed = false;  // any stored non-zero value
    std::int64_t duration_ms = 0;
    // Cover files are named from hash and format together, as in ab12.jpg, so one without the
    // other names no file.
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::string file_path;
};

// Mirrors the describe of PlayHistoryEntry, except that hash and format stand where the three
// paths go.
constexpr auto describe(wire::Tag<PlayHistoryRow>) {
    using T = PlayHistoryRow;
    return wire::record<T>(
        "PlayHistoryRow", wire::field("event_id", &T::event_id), wire::field("played_at", &T::played_at),
        wire::field("listened_ms", &T::listened_ms), wire::field("completed", &T::completed),
        wire::embed<PlayedTrack>(), wire::field("duration_ms", &T::duration_ms),
        wire::field("artwork_hash", &T::artwork_hash), wire::field("artwork_format", &T::artwork_format),
        wire::field("file_path", &T::file_path));
}

}  // namespace larkspin::library::history
