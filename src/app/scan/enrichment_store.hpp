#pragma once
// Markers of what online enrichment filled in, reset once a file supplies the
// value itself: the year then comes from the file, not from the lookup. Runs on
// the caller's connection inside its write transaction.
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scan::enrichment_store {

// With `genres` the track's filled genres are forgotten; with `year` its filled
// year marker is reset.
tl::expected<void, DatabaseError> clear_filled_track_fields(std::int64_t track_id, db::SqliteConnection& conn,
                                                            bool genres, bool year);

// Resets the filled-year marker of each album whose own year is `year`.
tl::expected<void, DatabaseError> clear_filled_album_year(std::span<const std::int64_t> album_ids,
                                                          db::SqliteConnection& conn, std::int64_t year);

}  // namespace larkspin::scan::enrichment_store
