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

// Reopens an album's enrichment decision: what the decision filled in (years
// that still hold the decision's value, its release date, its Cover Art Archive
// cover, the genres and credits of its tracks) is taken back, its track pairings
// go, then the decision itself, so the next enrichment pass considers the album
// again. An album without a decision is left alone. Run it inside the caller's
// write transaction.
tl::expected<void, DatabaseError> forget_album_match(db::SqliteConnection& conn, std::int64_t album_id);

}  // namespace larkspin::scan::enrichment_store
