#pragma once
// The input of the album-cover refresh after a library folder was scanned: every
// album with an available track under that folder, one row per available track of
// the album (wherever it lies), with the album's current cover and its origin.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/scanner/upserts/artwork.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::scanner::folder_covers {

struct AlbumCoverCandidate {
    std::int64_t album_id = 0;
    std::string file_path;                      // one available track of the album
    std::optional<std::int64_t> artwork_id;     // the album's cover link
    std::optional<std::string> hash;            // that cover's content hash
    std::optional<std::string> artwork_source;  // its origin; none when unrecorded

    bool operator==(const AlbumCoverCandidate&) const = default;
};

// In the database's order. One statement on `conn`.
tl::expected<std::vector<AlbumCoverCandidate>, DatabaseError> album_cover_candidates(db::SqliteConnection& conn,
                                                                                     std::int64_t folder_id);

// Records `image` as an artwork row and points the album at it with the source
// "folder", but only while the album still has `expected_artwork_id` and its cover
// is absent or came from a folder: a cover from the tags, a service or the user
// is never replaced. True when the album was re-pointed. Runs on the caller's
// write transaction.
tl::expected<bool, DatabaseError> refresh_album_cover(db::SqliteConnection& tx, std::int64_t album_id,
                                                      std::optional<std::int64_t> expected_artwork_id,
                                                      const ArtworkInput& image);

}  // namespace larkspin::scanner::folder_covers
