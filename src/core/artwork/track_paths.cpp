/*
 * Turns an artwork hash and format into file paths. Both overloads build the cover's path alike
 * and differ in the thumbnails: one asks the disk, the other a ready index. attach_artwork_paths
 * uses the disk one for a single track.
 */
#include "core/artwork/track_paths.hpp"

#include <utility>

#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"

namespace larkspin::artwork {

ArtworkPaths artwork_paths(const std::optional<std::string>& hash, const std::optional<std::string>& format,
                           const std::filesystem::path& folder) {
    ArtworkPaths out;
    // Names from a row that are not plain file names would point outside the
    // folder; such a row gets no paths.
    if (!hash || !format || !thumbnails::is_plain_name(*hash) || !thumbnails::is_plain_name(*format)) return out;
    // A name starting with a slash would make the path operator drop folder; the check above rules
    // that out.
    out.artwork_path = thumbnails::path_text(folder / (*hash + "." + *format));
    std::tie(out.artwork_path_1x, out.artwork_path_2x) = thumbnails::existing_thumbnail_paths(folder, *hash);
    return out;
}

ArtworkPaths artwork_paths(const std::optional<std::string>& hash, const std::optional<std::string>& format,
                           const std::filesystem::path& folder, const thumbnails::ThumbnailIndex& index) {
    ArtworkPaths out;
    if (!hash || !format || !thumbnails::is_plain_name(*hash) || !thumbnails::is_plain_name(*format)) return out;
    out.artwork_path = thumbnails::path_text(folder / (*hash + "." + *format));
    std::tie(out.artwork_path_1x, out.artwork_path_2x) = index.thumbnail_paths(*hash);
    return out;
}

TrackView attach_artwork_paths(TrackDto track, const std::filesystem::path& folder) {
    // Reads the hash and format before the next line moves anything out of track.
    auto paths = artwork_paths(track.artwork_hash, track.artwork_format, folder);
    // The cast limits the move to the TrackCore part; TrackView's own members are filled in below.
    TrackView out{std::move(static_cast<TrackCore&>(track))};
    out.rating = track.rating;
    out.artwork_path = std::move(paths.artwork_path);
    out.artwork_path_1x = std::move(paths.artwork_path_1x);
    out.artwork_path_2x = std::move(paths.artwork_path_2x);
    return out;
}

}  // namespace larkspin::artwork
