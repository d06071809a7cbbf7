#pragma once
// The most-played albums and tracks as the statistics answers send them: the
// artwork hash and format of each ranking row replaced by ready-made file paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/repository/stats_rows.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct TopAlbum {
    std::int64_t album_id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    bool operator==(const TopAlbum&) const = default;
};
constexpr auto describe(wire::Tag<TopAlbum>) {
    using T = TopAlbum;
    return wire::record<T>("TopAlbum", wire::field("album_id", &T::album_id), wire::field("title", &T::title),
                           wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
                           wire::field("plays", &T::plays), wire::field("listened_ms", &T::listened_ms),
                           wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x));
}

struct TopTrack {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> album_title;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    bool operator==(const TopTrack&) const = default;
};
constexpr auto describe(wire::Tag<TopTrack>) {
    using T = TopTrack;
    return wire::record<T>("TopTrack", wire::field("track_id", &T::track_id), wire::field("title", &T::title),
                           wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
                           wire::field("artist_ids", &T::artist_ids), wire::field("album_id", &T::album_id),
                           wire::field("album_title", &T::album_title), wire::field("plays", &T::plays),
                           wire::field("listened_ms", &T::listened_ms), wire::field("artwork_path", &T::artwork_path),
                           wire::field("artwork_path_1x", &T::artwork_path_1x),
                           wire::field("artwork_path_2x", &T::artwork_path_2x));
}

namespace artwork::stats {

// One record per row, in row order, each with artwork::artwork_paths of its hash
// and format in `folder` (only rows with both touch the disk, for their two
// thumbnails). Never fails.
std::vector<TopAlbum> attach_artwork_paths(std::vector<TopAlbumRow> rows, const std::filesystem::path& folder);
std::vector<TopTrack> attach_artwork_paths(std::vector<TopTrackRow> rows, const std::filesystem::path& folder);

}  // namespace artwork::stats

}  // namespace larkspin
