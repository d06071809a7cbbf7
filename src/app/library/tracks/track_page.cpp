#include "app/library/tracks/track_page.hpp"

#include <algorithm>
#include <utility>

#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/artwork/track_thumbnail_flags.hpp"

namespace larkspin::library::track_list {

namespace {

TrackListItem track_list_item(track::TrackWithThumbnailFlags flagged) {
    TrackDto& t = flagged.track;
    return TrackListItem{t.id,
                         t.library_id,
                         std::move(t.title),
                         t.album_id,
                         std::move(t.album_title),
                         t.artist_id,
                         std::move(t.artist_name),
                         std::move(t.artist_ids),
                         t.duration_ms,
                         t.track_number,
                         t.disc_number,
                         t.year,
                         t.bitrate,
                         t.sample_rate,
                         t.channels,
                         t.bit_depth,
                         std::move(t.codec),
                         std::move(t.musical_key),
                         std::move(t.file_path),
                         t.file_size,
                         t.added_at,
                         std::move(t.artwork_hash),
                         std::move(t.artwork_format),
                         flagged.artwork_has_1x,
                         flagged.artwork_has_2x,
                         t.rating};
}

}  // namespace

std::vector<TrackListItem> mark_thumbnails(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir) {
    const auto lookups = static_cast<std::size_t>(
        std::count_if(tracks.begin(), tracks.end(), [](const TrackDto& t) { return t.artwork_hash.has_value(); }));
    const auto index = thumbnails::ThumbnailIndex::build(artwork_dir, lookups);
    std::vector<TrackListItem> items;
    items.reserve(tracks.size());
    for (auto& t : tracks) items.push_back(track_list_item(track::with_thumbnail_flags(std::move(t), index)));
    return items;
}

TrackPage track_page(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir) {
    return TrackPage{thumbnails::path_text(artwork_dir), mark_thumbnails(std::move(tracks), artwork_dir)};
}

}  // namespace larkspin::library::track_list
