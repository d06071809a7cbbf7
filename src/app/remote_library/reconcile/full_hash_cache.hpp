#pragma once
// The per-profile cache of whole-file digests of local tracks. An entry holds
// only while the track row's size and modification time are still the ones it
// was computed for, so each file is read in full once per change rather than
// once per pass. Blocking (SQLite, whole files): run on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::remote_library::hashing {

// One digest computed for a track's file as its row stood then.
struct FullHashEntry {
    std::int64_t track_id = 0;
    std::string full_hash;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
};

// The digest of the track's file: the cached one while it is valid, else read
// from `file_path` and cached. None when the file cannot be read (nothing is
// logged or stored then). Fails with the database error of the lookup, or
// "hash task failed: " when the hashing itself broke down.
tl::expected<std::optional<std::string>, AppError> cached_full_hash(db::Pool& pool, std::int64_t track_id,
                                                                    const std::filesystem::path& file_path,
                                                                    std::int64_t file_size, std::int64_t file_modified);

// A local track that no link ties to a server track yet.
struct UnlinkedTrackRow {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
};
constexpr auto describe(wire::Tag<UnlinkedTrackRow>) {
    using T = UnlinkedTrackRow;
    return wire::record<T>("UnlinkedTrackRow", wire::field("id", &T::id), wire::field("file_path", &T::file_path),
                           wire::field("file_size", &T::file_size), wire::field("file_modified", &T::file_modified));
}

// The available unlinked tracks off network shares, in track-id order. A row
// that cannot be decoded fails the whole listing.
tl::expected<std::vector<UnlinkedTrackRow>, AppError> unlinked_local_tracks(db::Pool& pool);

// Stores the batch in one transaction with one `computed_at`; a failure keeps
// none of it and is only logged, since the caller's digests stay valid for its
// own pass.
void store_full_hashes(db::Pool& pool, std::span<const FullHashEntry> entries);

}  // namespace larkspin::remote_library::hashing
