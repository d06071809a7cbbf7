#pragma once
// One entry of the recently played list: a track with the time of its latest
// counted play, read from the row of the recent-plays query by column name.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"
#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct RecentPlay {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> album_title;
    std::int64_t duration_ms = 0;
    std::int64_t played_at = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::string file_path;

    // The first missing or mistyped column fails the read.
    static tl::expected<RecentPlay, DatabaseError> from_row(const db::SqliteStatement& row);
    bool operator==(const RecentPlay&) const = default;
};

constexpr auto describe(wire::Tag<RecentPlay>) {
    return wire::record<RecentPlay>(
        "RecentPlay", wire::field("track_id", &RecentPlay::track_id), wire::field("title", &RecentPlay::title),
        wire::field("artist_id", &RecentPlay::artist_id), wire::field("artist_name", &RecentPlay::artist_name),
        wire::field("artist_ids", &RecentPlay::artist_ids), wire::field("album_id", &RecentPlay::album_id),
        wire::field("album_title", &RecentPlay::album_title), wire::field("duration_ms", &RecentPlay::duration_ms),
        wire::field("played_at", &RecentPlay::played_at), wire::field("artwork_hash", &RecentPlay::artwork_hash),
        wire::field("artwork_format", &RecentPlay::artwork_format), wire::field("file_path", &RecentPlay::file_path));
}

}  // namespace larkspin
