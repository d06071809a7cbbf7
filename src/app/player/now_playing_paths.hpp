#pragma once
// The interface form of the playing track: the queue entry with its cover given
// as file paths (full size and the two thumbnails) instead of hash and format.
#include <cstdint>
#include <optional>
#include <string>

#include "app/queue/queue_track.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppPaths;
}

namespace larkspin::now_playing {

struct QueueTrackView : queue::TrackAudio {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t duration_ms = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::optional<std::string> album_title;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;

    bool operator==(const QueueTrackView&) const = default;
};

constexpr auto describe(wire::Tag<QueueTrackView>) {
    using T = QueueTrackView;
    return wire::record<T>(
        "QueueTrackView", wire::field("id", &T::id), wire::field("title", &T::title),
        wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
        wire::field("artist_ids", &T::artist_ids), wire::field("album_title", &T::album_title),
        wire::field("album_id", &T::album_id), wire::field("duration_ms", &T::duration_ms),
        wire::field("file_path", &T::file_path), wire::field("artwork_path", &T::artwork_path),
        wire::field("artwork_path_1x", &T::artwork_path_1x), wire::field("artwork_path_2x", &T::artwork_path_2x),
        wire::embed<queue::TrackAudio>());
}

// With `with_paths` set and both hash and format present: the full-size path
// <profile cache>/artwork/<hash>.<format> (not checked on disk) and each
// thumbnail's path when its file exists. Otherwise, and for a hash or format
// that is not a plain file name, no paths. Touches the disk for the thumbnails.
QueueTrackView artwork_paths(const AppPaths& paths, std::int64_t profile_id, queue::QueueTrack track, bool with_paths);

}  // namespace larkspin::now_playing
