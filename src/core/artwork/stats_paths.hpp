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

namespace artwork::stats {

// One record per row, in row order, each with artwork::artwork_paths of its hash
// and format in `folder` (only rows with both touch the disk, for their two
// thumbnails). Never fails.
std::vector<TopAlbum> attach_artwork_paths(std::vector<TopAlbumRow> rows, const std::filesystem::path& folder);
std::vector<TopTrack> attach_artwork_paths(std::vector<TopTrackRow> rows, const std::filesystem::path& folder);

}  // namespace artwork::stats

}  // namespace larkspin
