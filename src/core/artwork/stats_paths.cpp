/*
 * Turns ranking rows into the records that are sent, moving the counts out of each row and looking
 * up picture files by content hash. Albums and tracks share one template and one thumbnail index
 * per call. Artists are looked up row by row, because their picture may come from either of two
 * folders. Row order is kept throughout.
 */
#include "core/artwork/stats_paths.hpp"

#include <tuple>
#include <utility>

#include "core/artwork/existing_path.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"

namespace larkspin::artwork::stats {

namespace {

// `Counts` is the base that Row and Out share.
template <class Out, class Counts, class Row>
std::vector<Out> stats_with_paths(std::vector<Row> rows, const std::filesystem::path& folder) {
    // A long ranking lists the folder once instead of asking for each thumbnail.
    const auto index = thumbnails::ThumbnailIndex::build(folder, rows.size());
    std::vector<Out> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        // The paths are worked out before the row's counts are moved from, so the lookup sees the
        // row intact.
        auto paths = artwork_paths(row.artwork_hash, row.artwork_format, folder, index);
        out.push_back(Out{{std::move(static_cast<Counts&>(row))}, std::move(paths)});
    }
    return out;
}

// Only the counts and the address are filled in; the three path fields stay empty for the caller
// to set.
TopArtist artist_with_counts(TopArtistCounts counts, std::optional<std::string> picture_url) {
    TopArtist out;
    static_cast<TopArtistCounts&>(out) = std::move(counts);
    out.picture_url = std::move(picture_url);
    return out;
}

// The downloaded picture's thumbnails count even when the picture itself is gone.
void attach_metadata_picture(TopArtist& artist, const std::optional<std::string>& picture_hash,
                             const std::filesystem::path& metadata_folder) {
    // Without a hash there is no file name to look for, so the artist keeps just its address.
    if (!picture_hash) return;
    std::tie(artist.picture_path_1x, artist.picture_path_2x) =
        thumbnails::existing_thumbnail_paths(metadata_folder, *picture_hash);
    // Looked up apart from the thumbnails, so either may be set without the other.
    artist.picture_path = existing_jpg_path(metadata_folder, *picture_hash);
}

}  // namespace

std::vector<TopAlbum> attach_artwork_paths(std::vector<TopAlbumRow> rows, const std::filesystem::path& folder) {
    return stats_with_paths<TopAlbum, TopAlbumCounts>(std::move(rows), folder);
}

std::vector<TopTrack> attach_artwork_paths(std::vector<TopTrackRow> rows, const std::filesystem::path& folder) {
    return stats_with_paths<TopTrack, TopTrackCounts>(std::move(rows), folder);
}

std::vector<TopArtist> attach_picture_paths(std::vector<TopArtistRow> rows, const std::filesystem::path& profile_folder,
                                            const std::filesystem::path& metadata_folder) {
    std::vector<TopArtist> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto own = existing_path_with_format(profile_folder, row.artwork_hash, row.artwork_format);
        // The artist's own picture wins: the address is passed as none and the metadata folder is
        // not looked at.
        if (own) {
            // Only the TopArtistCounts part is moved out. The artwork hash is read again below, so
            // it must stay outside that base.
            auto artist = artist_with_counts(std::move(static_cast<TopArtistCounts&>(row)), std::nullopt);
            artist.picture_path = std::move(own);
            // Dereferencing the hash relies on existing_path_with_format giving a path only for a
            // row that has one.
            std::tie(artist.picture_path_1x, artist.picture_path_2x) =
                thumbnails::existing_thumbnail_paths(profile_folder, *row.artwork_hash);
            out.push_back(std::move(artist));
            continue;
        }
        auto artist = artist_with_counts(std::move(static_cast<TopArtistCounts&>(row)), std::move(row.picture_url));
        attach_metadata_picture(artist, row.picture_hash, metadata_folder);
        out.push_back(std::move(artist));
    }
    return out;
}

// The type of the rows selects this overload, which has no profile folder to try first.
std::vector<TopArtist> attach_picture_paths(std::vector<TopArtistPictureRow> rows,
                                            const std::filesystem::path& metadata_folder) {
    std::vector<TopArtist> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto artist = artist_with_counts(std::move(static_cast<TopArtistCounts&>(row)), std::move(row.picture_url));
        attach_metadata_picture(artist, row.picture_hash, metadata_folder);
        out.push_back(std::move(artist));
    }
    return out;
}

}  // namespace larkspin::artwork::stats
