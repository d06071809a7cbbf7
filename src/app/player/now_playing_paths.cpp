/*
 * Turns a queue entry into the record the interface shows: the track's fields are carried over,
 * and the cover's hash and format become file paths only after both pass a plain-name check.
 */
#include "app/player/now_playing_paths.hpp"

#include <utility>

#include "app/base/paths.hpp"
#include "core/artwork/thumbnails.hpp"

namespace larkspin::now_playing {

QueueTrackView artwork_paths(const AppPaths& paths, std::int64_t profile_id, queue::QueueTrack track, bool with_paths) {
    QueueTrackView out;
    out.id = track.id;
    out.file_path = std::move(track.file_path);
    out.duration_ms = track.duration_ms;
    out.title = std::move(track.title);
    out.artist_id = track.artist_id;
    out.artist_name = std::move(track.artist_name);
    out.artist_ids = std::move(track.artist_ids);
    out.album_title = std::move(track.album_title);
    out.album_id = track.album_id;
    // Assigns only the TrackAudio base that both types share; the artwork hash and format are
    // still needed from the track below.
    static_cast<queue::TrackAudio&>(out) = std::move(static_cast<queue::TrackAudio&>(track));

    // Hash and format come from database rows: a name that could reach outside
    // the artwork folder is never turned into a path.
    if (with_paths && track.artwork_hash && track.artwork_format && thumbnails::is_plain_name(*track.artwork_hash) &&
        thumbnails::is_plain_name(*track.artwork_format)) {
        const auto folder = paths.profile_cache_dir(profile_id) / "artwork";
        // A hash of ab12 with format jpg gives artwork/ab12.jpg under the profile's cache folder.
        out.artwork_path = thumbnails::path_text(folder / (*track.artwork_hash + "." + *track.artwork_format));
        std::tie(out.artwork_path_1x, out.artwork_path_2x) =
            thumbnails::existing_thumbnail_paths(folder, *track.artwork_hash);
    }
    return out;
}

}  // namespace larkspin::now_playing
