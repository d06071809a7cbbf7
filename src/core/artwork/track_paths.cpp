#include "core/artwork/track_paths.hpp"

#include <utility>

#include "core/artwork/thumbnails.hpp"

namespace larkspin::artwork {

TrackWithPathsDto attach_artwork_paths(TrackDto track, const std::filesystem::path& folder) {
    TrackWithPathsDto out;
    out.id = track.id;
    out.library_id = track.library_id;
    out.title = std::move(track.title);
    out.album_id = track.album_id;
    out.album_title = std::move(track.album_title);
    out.artist_id = track.artist_id;
    out.artist_name = std::move(track.artist_name);
    out.artist_ids = std::move(track.artist_ids);
    out.duration_ms = track.duration_ms;
    out.track_number = track.track_number;
    out.disc_number = track.disc_number;
    out.year = track.year;
    out.bitrate = track.bitrate;
    out.sample_rate = track.sample_rate;
    out.channels = track.channels;
    out.bit_depth = track.bit_depth;
    out.codec = std::move(track.codec);
    out.musical_key = std::move(track.musical_key);
    out.file_path = std::move(track.file_path);
    out.file_size = track.file_size;
    out.added_at = track.added_at;
    out.rating = track.rating;
    // Names from a row that are not plain file names would point outside the
    // folder; such a row gets no paths.
    if (track.artwork_hash && track.artwork_format && thumbnails::is_plain_name(*track.artwork_hash) &&
        thumbnails::is_plain_name(*track.artwork_format)) {
        out.artwork_path = thumbnails::path_text(folder / (*track.artwork_hash + "." + *track.artwork_format));
        std::tie(out.artwork_path_1x, out.artwork_path_2x) =
            thumbnails::existing_thumbnail_paths(folder, *track.artwork_hash);
    }
    return out;
}

}  // namespace larkspin::artwork
