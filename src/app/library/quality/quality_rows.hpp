#pragma once
// Two routines of the quality track list that need no engine: the sort rank of the
// quality verdicts and the reading of one row of the list with its cover path.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/library/quality/quality_records.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::quality {

// "CASE q.verdict WHEN 'lossy_source' THEN 0 ... WHEN 'not_measured' THEN 6
// ELSE 7 END": the most suspicious verdicts first.
std::string verdict_rank_sql();

// The current row of the quality list query, columns read by name; the first
// missing or mistyped column fails with the column-decoding error. The cover's
// thumbnail paths are left for `add_thumbnail_paths`, which touches the disk.
tl::expected<QualityTrack, DatabaseError> read_track_row(const db::SqliteStatement& row,
                                                        const std::filesystem::path& artwork_folder);

// Sets the paths of the row's existing 64- and 128-pixel thumbnails, for a row
// whose cover path is known. Reads the folder.
void add_thumbnail_paths(QualityTrack& track, const std::filesystem::path& artwork_folder);

}  // namespace larkspin::library::quality
