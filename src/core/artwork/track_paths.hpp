#pragma once
// A library track as the detail commands send it: the artwork hash, format and
// thumbnail flags replaced by ready-made file paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/repository/track_dto.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct TrackWithPathsDto {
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
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    std::optional<std::int64_t> rating;

    bool operator==(const TrackWithPathsDto&) const = default;
};

constexpr auto describe(wire::Tag<TrackWithPathsDto>) {
    using T = TrackWithPathsDto;
    return wire::record<T>(
        "TrackWithPathsDto", wire::field("id", &T::id), wire::field("library_id", &T::library_id),
        wire::field("title", &T::title), wire::field("album_id", &T::album_id),
        wire::field("album_title", &T::album_title), wire::field("artist_id", &T::artist_id),
        wire::field("artist_name", &T::artist_name), wire::field("artist_ids", &T::artist_ids),
        wire::field("duration_ms", &T::duration_ms), wire::field("track_number", &T::track_number),
        wire::field("disc_number", &T::disc_number), wire::field("year", &T::year),
        wire::field("bitrate", &T::bitrate), wire::field("sample_rate", &T::sample_rate),
        wire::field("channels", &T::channels), wire::field("bit_depth", &T::bit_depth),
        wire::field("codec", &T::codec), wire::field("musical_key", &T::musical_key),
        wire::field("file_path", &T::file_path), wire::field("file_size", &T::file_size),
        wire::field("added_at", &T::added_at), wire::field("artwork_path", &T::artwork_path),
        wire::field("artwork_path_1x", &T::artwork_path_1x), wire::field("artwork_path_2x", &T::artwork_path_2x),
        wire::field("rating", &T::rating));
}

namespace artwork {

// With both an artwork hash and format: "artwork_path" is folder/<hash>.<format>
// (existence not tested) and the thumbnail paths are those that exist; otherwise
// all three are absent. Every other field is moved over. Touches the disk.
TrackWithPathsDto attach_artwork_paths(TrackDto track, const std::filesystem::path& folder);

}  // namespace artwork

}  // namespace larkspin
