#pragma once
// A track in the listing form of the track pages: the track record with its
// artwork named by hash and format and two flags that say whether the
// thumbnails exist. The field order is the JSON key order.
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/artwork/thumbnail_index.hpp"
#include "core/repository/track_dto.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library {

struct TrackListItem {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string title;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> album_title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::string> codec;
    std::optional<std::string> musical_key;
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t added_at = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    bool artwork_has_1x = false;  // the 64-pixel thumbnail exists
    bool artwork_has_2x = false;  // the 128-pixel thumbnail exists
    std::optional<std::int64_t> rating;

    bool operator==(const TrackListItem&) const = default;
};

constexpr auto describe(wire::Tag<TrackListItem>) {
    using T = TrackListItem;
    return wire::record<T>(
        "TrackDto", wire::field("id", &T::id), wire::field("library_id", &T::library_id),
        wire::field("title", &T::title), wire::field("album_id", &T::album_id),
        wire::field("album_title", &T::album_title), wire::field("artist_id", &T::artist_id),
        wire::field("artist_name", &T::artist_name), wire::field("artist_ids", &T::artist_ids),
        wire::field("duration_ms", &T::duration_ms), wire::field("track_number", &T::track_number),
        wire::field("disc_number", &T::disc_number), wire::field("year", &T::year),
        wire::field("bitrate", &T::bitrate), wire::field("sample_rate", &T::sample_rate),
        wire::field("channels", &T::channels), wire::field("bit_depth", &T::bit_depth),
        wire::field("codec", &T::codec), wire::field("musical_key", &T::musical_key),
        wire::field("file_path", &T::file_path), wire::field("file_size", &T::file_size),
        wire::field("added_at", &T::added_at), wire::field("artwork_hash", &T::artwork_hash),
        wire::field("artwork_format", &T::artwork_format), wire::field("artwork_has_1x", &T::artwork_has_1x),
        wire::field("artwork_has_2x", &T::artwork_has_2x), wire::field("rating", &T::rating));
}

// A list answer: the profile's artwork folder as text and the tracks.
struct TrackPage {
    std::string artwork_base;
    std::vector<TrackListItem> items;
};

constexpr auto describe(wire::Tag<TrackPage>) {
    return wire::record<TrackPage>("TrackPage", wire::field("artwork_base", &TrackPage::artwork_base),
                                   wire::field("items", &TrackPage::items));
}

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
