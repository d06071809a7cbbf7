#include "core/artwork/stats_paths.hpp"

#include <utility>

#include "core/artwork/track_paths.hpp"

namespace larkspin::artwork::stats {

namespace {

template <class Out>
void stats_set_paths(Out& out, ArtworkPaths paths) {
    out.artwork_path = std::move(paths.full);
    out.artwork_path_1x = std::move(paths.small);
    out.artwork_path_2x = std::move(paths.large);
}

}  // namespace

std::vector<TopAlbum> attach_artwork_paths(std::vector<TopAlbumRow> rows, const std::filesystem::path& folder) {
    std::vector<TopAlbum> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        TopAlbum& album = out.emplace_back();
        album.album_id = row.album_id;
        album.title = std::move(row.title);
        album.artist_id = row.artist_id;
        album.artist_name = std::move(row.artist_name);
        album.plays = row.plays;
        album.listened_ms = row.listened_ms;
        stats_set_paths(album, artwork_paths(row.artwork_hash, row.artwork_format, folder));
    }
    return out;
}

std::vector<TopTrack> attach_artwork_paths(std::vector<TopTrackRow> rows, const std::filesystem::path& folder) {
    std::vector<TopTrack> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        TopTrack& track = out.emplace_back();
        track.track_id = row.track_id;
        track.title = std::move(row.title);
        track.artist_id = row.artist_id;
        track.artist_name = std::move(row.artist_name);
        track.artist_ids = std::move(row.artist_ids);
        track.album_id = row.album_id;
        track.album_title = std::move(row.album_title);
        track.plays = row.plays;
        track.listened_ms = row.listened_ms;
        stats_set_paths(track, artwork_paths(row.artwork_hash, row.artwork_format, folder));
    }
    return out;
}

}  // namespace larkspin::artwork::stats
