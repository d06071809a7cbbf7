#pragma once
// The repair pass for compilations that arrived untagged: a title shared by at
// least three artists among albums without an album artist is grouped
// (compilation_groups.hpp), and each group becomes one album filed under
// "Various Artists". The folder scan runs it after its own write transaction is
// committed; a failure rolls the whole pass back.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/compilation_groups.hpp"

namespace larkspin::scanner::album_artist {

// The albums of one canonical title that have no album artist, are not
// compilations and have an available track, in ascending id with their available
// tracks; albums filed under `leave_out` are skipped.
tl::expected<std::vector<AlbumRow>, DatabaseError> load_title_albums(db::SqliteConnection& conn,
                                                                     std::string_view canonical_title,
                                                                     std::optional<std::int64_t> leave_out);

// Merges every implicit compilation of the library. Candidates are surveyed
// without the write lock; only when some title yields a group is the write
// transaction opened (with the lock taken at once) and every decision taken
// again on what it reads. Blocks the calling thread.
tl::expected<void, CoreError> merge_implicit_compilations(db::Pool& pool);

}  // namespace larkspin::scanner::album_artist
