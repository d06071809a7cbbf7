#pragma once
// The most-played albums and tracks as the statistics answers send them: the
// artwork hash and format of each ranking row replaced by ready-made file paths.
#include <filesystem>
#include <vector>

#include "core/artwork/track_paths.hpp"
#include "core/repository/stats_rows.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct TopAlbum : TopAlbumCounts, ArtworkPaths {
    bool operator==(const TopAlbum&) const = default;
};
constexpr auto describe(wire::Tag<TopAlbum>) {
    return wire::record<TopAlbum>("TopAlbum", wire::embed<TopAlbumCounts>(), wire::embed<ArtworkPaths>());
}

struct TopTrack : TopTrackCounts, ArtworkPaths {
    bool operator==(const TopTrack&) const = default;
};
constexpr auto describe(wire::Tag<TopTrack>) {
    return wire::record<TopTrack>("TopTrack", wire::embed<TopTrackCounts>(), wire::embed<ArtworkPaths>());
}

// The picture fields of a ranked artist: a local file with its thumbnails, or
// the remote address.
struct TopArtist : TopArtistCounts {
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_path;
    std::optional<std::string> picture_path_1x;
    std::optional<std::string> picture_path_2x;
    bool operator==(const TopArtist&) const = default;
};
constexpr auto describe(wire::Tag<TopArtist>) {
    using T = TopArtist;
    return wire::record<T>("TopArtist", wire::embed<TopArtistCounts>(), wire::field("picture_url", &T::picture_url),
                           wire::field("picture_path", &T::picture_path),
                           wire::field("picture_path_1x", &T::picture_path_1x),
                           wire::field("picture_path_2x", &T::picture_path_2x));
}

namespace artwork::stats {

// One record per row, in row order, each with artwork::artwork_paths of its hash
// and format in `folder` (only rows with both touch the disk, for their two
// thumbnails). Never fails.
std::vector<TopAlbum> attach_artwork_paths(std::vector<TopAlbumRow> rows, const std::filesystem::path& folder);
std::vector<TopTrack> attach_artwork_paths(std::vector<TopTrackRow> rows, const std::filesystem::path& folder);

// The artist's own artwork in `profile_folder` when that file exists (the remote
// address then dropped), else the downloaded metadata picture's files in
// `metadata_folder` beside the address, else the address alone. Touches the disk.
std::vector<TopArtist> attach_picture_paths(std::vector<TopArtistRow> rows, const std::filesystem::path& profile_folder,
                                            const std::filesystem::path& metadata_folder);
// The metadata picture's files and the address; the library artwork is not
// consulted.
std::vector<TopArtist> attach_picture_paths(std::vector<TopArtistPictureRow> rows,
                                            const std::filesystem::path& metadata_folder);

}  // namespace artwork::stats

}  // namespace larkspin
