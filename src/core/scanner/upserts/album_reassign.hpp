#pragma once
// Re-filing one track under the artist its album-artist tag names (or its own
// artist when there is none), after a scan or a tag edit changed that tag. The
// statements run on the caller's connection without a transaction of their own;
// the caller's write transaction makes them one change.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scanner::album_artist {

// A cover to give the target album when it has none.
struct ArtworkLink {
    std::int64_t artwork_id = 0;
    std::string source;  // "embedded", "folder", "deezer" or "manual"
};

// Moves the track to the album of its title under the resolved artist (found or
// created), or re-files its album when the track is the album's only one. True
// when the track moved or its album was re-filed; false when nothing changed
// (no album, a compilation, an album-artist tag that appeared or disappeared, or
// the album already filed right). The old album stays, even when left empty.
tl::expected<bool, DatabaseError> reassign_album(db::SqliteConnection& conn, std::int64_t track_id,
                                                 std::optional<std::string_view> album_artist,
                                                 std::optional<std::string_view> album_artist_mbid,
                                                 const std::optional<ArtworkLink>& artwork);

}  // namespace larkspin::scanner::album_artist
