#include "core/artwork/track_paths.hpp"

#include <utility>

#include "core/artwork/thumbnails.hpp"

namespace larkspin::artwork {

TrackWithPathsDto attach_artwork_paths(TrackDto track, const std::filesystem::path& folder) {
    TrackWithPathsDto out{std::move(static_cast<TrackCore&>(track))};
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
