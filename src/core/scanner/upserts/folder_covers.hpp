#pragma once
// The input of the album-cover refresh after a library folder was scanned: every
// album with an available track under that folder, one row per available track of
// the album (wherever it lies), with the album's current cover and its origin.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/wire/describe.hpp"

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

// Read by column name: a value of another type fails the read.
constexpr auto describe(wire::Tag<AlbumCoverCandidate>) {
    using R = AlbumCoverCandidate;
    return wire::record<R>("AlbumCoverCandidate", wire::field("album_id", &R::album_id),
                           wire::field("file_path", &R::file_path), wire::field("artwork_id", &R::artwork_id),
                           wire::field("hash", &R::hash), wire::field("artwork_source", &R::artwork_source));
}

// In the database's order. One statement on `conn`.
tl::expected<std::vector<AlbumCoverCandidate>, DatabaseError> album_cover_candidates(db::SqliteConnection& conn,
                                                                                     std::int64_t folder_id);
// The same rows handed to `take` one at a time as they are read, none kept: a
// folder of 50,000 tracks gives 50,000 rows.
tl::expected<void, DatabaseError> each_album_cover_candidate(db::SqliteConnection& conn, std::int64_t folder_id,
                                                             const std::function<void(AlbumCoverCandidate&&)>& take);

// What a folder-cover refresh did to the album.
enum class FolderCoverOutcome : std::uint8_t {
    Unchanged,  // the sidecar image is the album's cover already; nothing was read or written
    Refreshed,  // the album now shows the sidecar image
    LeftAlone,  // its cover changed since the caller read it, or is not a folder cover
};

// Points the album at the folder sidecar `image` (recorded as an artwork row with
// the source "folder"), but only while the album still has `expected_artwork_id`
// (the link the caller read, whose picture had `expected_hash`) and its cover is
// absent or came from a folder: a cover from the tags, a service or the user, or
// one changed since the caller's read, is never replaced. The artwork row stays
// even when the album is left alone. Works on a pooled connection or inside the
// caller's write transaction; the one guarded statement is the whole protection.
tl::expected<FolderCoverOutcome, DatabaseError> refresh_album_cover(db::SqliteConnection& conn,
                                                                    std::int64_t album_id,
                                                                    std::optional<std::int64_t> expected_artwork_id,
                                                                    const std::optional<std::string>& expected_hash,
                                                                    const ArtworkInput& image);

}  // namespace larkspin::scanner::folder_covers
