/*
 * Turns track rows into listed records by asking a thumbnail index about each artwork hash. The
 * index is either built here for the number of look-ups or taken from a folder read started
 * earlier on another thread; both ways end in the same loop. The rows are moved from step to step,
 * so anything needed from them is read before the move.
 */
#include "app/library/tracks/track_page.hpp"

#include <algorithm>
#include <utility>

#include "core/artwork/thumbnail_index.hpp"
#include "core/base/huge_pages.hpp"
#include "core/artwork/thumbnails.hpp"

namespace larkspin::library::track_list {

namespace {

// Each string is moved once, straight from the row read to the listed record.
TrackListItem track_list_item(TrackDto& t, std::pair<bool, bool> flags) {
    // Filled by position: the base record, then the 64-pixel flag, then the 128-pixel one. A
    // member added before them would shift the values.
    return TrackListItem{std::move(t), flags.first, flags.second};
}

// Counts tracks, not distinct hashes: twelve tracks sharing one cover count as twelve.
std::size_t artwork_lookups(const std::vector<TrackDto>& tracks) {
    return static_cast<std::size_t>(
        std::count_if(tracks.begin(), tracks.end(), [](const TrackDto& t) { return t.artwork_hash.has_value(); }));
}

std::vector<TrackListItem> flagged_items(std::vector<TrackDto> tracks, const thumbnails::ThumbnailIndex& index) {
    std::vector<TrackListItem> items;
    items.reserve(tracks.size());
    // Comes after the reserve, which fixes the address for the whole loop, and before the first
    // record touches the memory.
    base::advise_huge_pages(items.data(), tracks.size() * sizeof(TrackListItem));
    for (auto& t : tracks) {
        // The hash must be read before the next line moves the track away.
        const auto flags = t.artwork_hash ? index.thumbnail_flags(*t.artwork_hash) : std::pair{false, false};
        items.push_back(track_list_item(t, flags));
    }
    return items;
}

}  // namespace

std::vector<TrackListItem> mark_thumbnails(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir) {
    const auto index = thumbnails::ThumbnailIndex::build(artwork_dir, artwork_lookups(tracks));
    return flagged_items(std::move(tracks), index);
}

std::vector<TrackListItem> mark_thumbnails(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir,
                                           std::future<thumbnails::ThumbnailIndex> listed) {
    const auto lookups = artwork_lookups(tracks);
    // A short list leaves `listed` unused, but its destructor still waits for the worker.
    if (lookups < thumbnails::ThumbnailIndex::kListingThreshold) return mark_thumbnails(std::move(tracks), artwork_dir);
    // Waits for the worker if it is still reading, and rethrows what it threw.
    return flagged_items(std::move(tracks), listed.get());
}

std::future<thumbnails::ThumbnailIndex> list_thumbnails_ahead(const std::filesystem::path& artwork_dir) {
    // The async policy starts the read at once; a deferred one would run only inside get() and
    // overlap nothing. The path is copied because the worker may outlast the caller's reference.
    return std::async(std::launch::async, [artwork_dir] {
        // The number of rows is not known yet, so the threshold stands in as the smallest count
        // treated as a large list.
        return thumbnails::ThumbnailIndex::build(artwork_dir, thumbnails::ThumbnailIndex::kListingThreshold);
    });
}

TrackPage track_page(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir) {
    return TrackPage{thumbnails::path_text(artwork_dir), mark_thumbnails(std::move(tracks), artwork_dir)};
}

TrackPage track_page(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir,
                     std::future<thumbnails::ThumbnailIndex> listed) {
    return TrackPage{thumbnails::path_text(artwork_dir),
                     mark_thumbnails(std::move(tracks), artwork_dir, std::move(listed))};
}

}  // namespace larkspin::library::track_list
