#pragma once
// The scan's writer: one read file becomes its track row and the rows linked to
// it (credits, genres, free-form tags, album, artwork), on the scan's open write
// transaction. Three paths, chosen by the caller: a new file is inserted, a
// changed file rewritten from the file, and an unchanged file re-read for a deep
// scan or a backfill only fills in what older scans left out.
//
// Every statement runs on `conn`, in order, from the scan task alone. The first
// failing statement ends the write and is returned; the caller then drops the
// transaction, so a half-written file never stays.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/scan/write_context.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/extract/extracted_track.hpp"

namespace larkspin::scan {

using TrackTags = std::vector<std::pair<std::string, std::string>>;

// Inserts the file as a new track; the new track's id, or none when a row of the
// library already holds the path (another scan of the folder stored the file
// since this one looked its rows up): no track row is written then.
tl::expected<std::optional<std::int64_t>, DatabaseError> write_new_file(
    db::SqliteConnection& conn, const WriteContext& context, const scanner::extract::ExtractedTrack& record);

// Rewrites the stored track from the file. A user's finer split of the credits
// stays; a rating stored by hand survives where the file cannot carry it; an
// album cover is replaced only by the embedded picture of the album's first track.
tl::expected<void, DatabaseError> write_changed_file(db::SqliteConnection& conn, const WriteContext& context,
                                                     const StoredTrack& stored,
                                                     const scanner::extract::ExtractedTrack& record);

// Fills in a stored track whose file did not change: links, technical columns
// still empty, loudness and totals (unless the tags were unreadable), credits
// and genres when they differ, and the album cover when the album has none.
tl::expected<void, DatabaseError> write_unchanged_file(db::SqliteConnection& conn, const WriteContext& context,
                                                       const StoredTrack& stored,
                                                       const scanner::extract::ExtractedTrack& record);

// Replaces the track's genre links; a non-empty list also drops the genres that
// online enrichment had filled in.
tl::expected<void, DatabaseError> write_track_genres(db::SqliteConnection& conn, std::int64_t track_id,
                                                     const std::vector<std::int64_t>& genre_ids);

// Replaces the track's free-form tags; absent tags (not read) leave them alone.
tl::expected<void, DatabaseError> write_track_tags(db::SqliteConnection& conn, std::int64_t track_id,
                                                   const std::optional<TrackTags>& tags);

}  // namespace larkspin::scan
