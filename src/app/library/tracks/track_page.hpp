#pragma once
// A track in the listing form of the track pages: the track record with its
// artwork named by hash and format and two flags that say whether the
// thumbnails exist.
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/library/artwork_page.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/repository/track_dto.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library {

struct TrackListItem : TrackDto {
    bool artwork_has_1x = false;  // the 64-pixel thumbnail exists
    bool artwork_has_2x = false;  // the 128-pixel thumbnail exists

    bool operator==(const TrackListItem&) const = default;
};

// TrackDto's keys with the two flags before "rating" (and TrackDto's name in messages).
constexpr auto describe(wire::Tag<TrackListItem>) {
    using T = TrackListItem;
    return wire::record<T>("TrackDto", wire::embed<TrackCore>(), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format),
                           wire::field("artwork_has_1x", &T::artwork_has_1x),
                           wire::field("artwork_has_2x", &T::artwork_has_2x), wire::field("rating", &T::rating));
}

// A list answer: the profile's artwork folder as text and the tracks.
using TrackPage = ArtworkPage<TrackListItem>;

namespace track_list {

// The tracks in their order with both thumbnail flags set from the files in
// `artwork_dir`; tracks without an artwork hash get false. The folder is listed
// once for large lists. Blocking file-system work: call on the blocking pool.
std::vector<TrackListItem> mark_thumbnails(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir);

// The same with the folder already listed (as for a large list) by
// list_thumbnails_ahead; a list too small to be answered from a listing still
// asks per file.
std::vector<TrackListItem> mark_thumbnails(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir,
                                           std::future<thumbnails::ThumbnailIndex> listed);

// Lists `artwork_dir` on a worker thread, so that the folder read overlaps the
// listing's statement. The future's destructor waits for the worker.
std::future<thumbnails::ThumbnailIndex> list_thumbnails_ahead(const std::filesystem::path& artwork_dir);

// The page of `tracks` with the folder's text as "artwork_base".
TrackPage track_page(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir);
TrackPage track_page(std::vector<TrackDto> tracks, const std::filesystem::path& artwork_dir,
                     std::future<thumbnails::ThumbnailIndex> listed);

}  // namespace track_list

}  // namespace larkspin::library
