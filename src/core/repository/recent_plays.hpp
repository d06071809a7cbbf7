#pragma once
// One entry of the recently played list: a track with the time of its latest
// counted play, read from the row of the recent-plays query by column name.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"
#include "core/base/error.hpp"
#include "core/repository/played_track.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct RecentPlay : PlayedTrack {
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
    using T = RecentPlay;
    return wire::record<T>("RecentPlay", wire::embed<PlayedTrack>(), wire::field("duration_ms", &T::duration_ms),
                           wire::field("played_at", &T::played_at), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format), wire::field("file_path", &T::file_path));
}

}  // namespace larkspin
