#pragma once
// One queue entry as MPD clients see it: the queue row joined with its track, the
// track's album and the album's artist.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::mpd {

struct MpdQueueSongRow {
    std::int64_t queue_id = 0;  // the queue row's id, which is the MPD song id
    std::int64_t position = 0;
    std::string file_path;
    std::string title;
    std::int64_t duration_ms = 0;
    std::optional<std::string> artist_name;  // every credited artist, in credit order, joined with ", "
    std::optional<std::string> album_title;
    std::optional<std::string> album_artist_name;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> year;
    std::int64_t file_modified = 0;  // milliseconds since 1970

    bool operator==(const MpdQueueSongRow&) const = default;
};

constexpr auto describe(wire::Tag<MpdQueueSongRow>) {
    using T = MpdQueueSongRow;
    return wire::record<T>("MpdQueueSongRow", wire::field("queue_id", &T::queue_id), wire::field("position", &T::position),
                           wire::field("file_path", &T::file_path), wire::field("title", &T::title),
                           wire::field("duration_ms", &T::duration_ms),
                           wire::field("artist_name", &T::artist_name),
                           wire::field("album_title", &T::album_title),
                           wire::field("album_artist_name", &T::album_artist_name),
                           wire::field("track_number", &T::track_number),
                           wire::field("disc_number", &T::disc_number), wire::field("year", &T::year),
                           wire::field("file_modified", &T::file_modified));
}
// A NULL where the row wants a value reads as 0 or the empty text, as in the
// other profile rows.
constexpr bool null_reads_zero(wire::Tag<MpdQueueSongRow>) { return true; }

}  // namespace larkspin::mpd
