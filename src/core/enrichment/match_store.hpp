#pragma once
// The store of the enrichment decisions in the profile database: undo, forget
// and reject of album decisions, the no-match records, the artist decisions the
// user settles, and the clearing that keeps the records of what the engine
// filled true after a file or the user supplied a value itself.
//
// Every operation runs its statements on the caller's connection, inside the
// caller's write transaction, and answers the first statement's error unchanged.
// Fills are undone only while the library still holds the filled value (SQL
// "IS"), so a value someone changed since stays. Blocking; the caller's thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/enrichment/artist_info.hpp"
#include "core/enrichment/decision_status.hpp"

namespace larkspin::enrichment {

namespace enrichment_store {

// Takes back what the album's decision filled (years and release date still
// holding its values, its archive cover, its tracks' engine genres and credits),
// deletes its pairings and marks it rejected. No decision: nothing is written.
tl::expected<void, DatabaseError> undo_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                   std::int64_t now_ms);

// undo_album_match, then the decision row goes: the next pass considers the
// album afresh.
tl::expected<void, DatabaseError> forget_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                     std::int64_t now_ms);

// Marks the decision rejected without undoing anything (a decision in review
// filled nothing). Answers the rows changed.
tl::expected<std::int64_t, DatabaseError> reject_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                             std::int64_t now_ms);

// Status and time as given, the three filled flags back to 0. Answers the rows
// changed.
tl::expected<std::int64_t, DatabaseError> set_album_status(db::SqliteConnection& conn, std::int64_t album_id,
                                                           std::int64_t now_ms, DecisionStatus status);

// The per-track records of the decision: the genre links the engine added, its
// filled-genre rows, the tracks' credits, then the pairings they were found by.
tl::expected<void, DatabaseError> clear_album_track_rows(db::SqliteConnection& conn, std::int64_t album_id);

// The archive turned out to hold no front image: the cover step stops asking.
tl::expected<std::int64_t, DatabaseError> clear_front_cover_flag(db::SqliteConnection& conn, std::int64_t album_id);

// A user or a file wrote `year` on these albums: where the album's year is that
// year, its decision no longer counts it as filled.
tl::expected<void, DatabaseError> clear_filled_album_year(db::SqliteConnection& conn,
                                                          std::span<const std::int64_t> album_ids, std::int64_t year);

// A user or a file wrote the track's genres (`genres`) or year (`year`): the
// engine forgets it filled them.
tl::expected<void, DatabaseError> clear_filled_track_fields(db::SqliteConnection& conn, std::int64_t track_id,
                                                            bool genres, bool year);

// Records that nothing plausible was found; an existing no_match only gets the
// new time, any other decision stays as it is.
tl::expected<void, DatabaseError> mark_album_no_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                      std::int64_t now_ms);
tl::expected<void, DatabaseError> mark_artist_no_match(db::SqliteConnection& conn, std::int64_t artist_id,
                                                       std::int64_t now_ms);

// An artist decision fills nothing, so forgetting it only deletes the row.
tl::expected<std::int64_t, DatabaseError> forget_artist_match(db::SqliteConnection& conn, std::int64_t artist_id);

// Rejected, with the details written on accept cleared; the candidate stays.
tl::expected<std::int64_t, DatabaseError> reject_artist_match(db::SqliteConnection& conn, std::int64_t artist_id,
                                                              std::int64_t now_ms);

// Applies the accepted details to a decision still in review for the same
// MusicBrainz artist; a null name, disambiguation, kind or country keeps the
// proposed one. True when a row changed.
tl::expected<bool, DatabaseError> apply_artist_match(db::SqliteConnection& conn, std::int64_t artist_id,
                                                     const MusicBrainzArtistInfo& info, std::int64_t now_ms);

}  // namespace enrichment_store
}  // namespace larkspin::enrichment
