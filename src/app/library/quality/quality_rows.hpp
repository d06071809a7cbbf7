#pragma once
// Two routines of the quality track list that need no engine: the sort rank of the
// quality verdicts and the reading of one row of the list with its cover path.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::quality {

// "CASE q.verdict WHEN 'lossy_source' THEN 0 ... WHEN 'not_measured' THEN 6
// ELSE 7 END": the most suspicious verdicts first.
std::string verdict_rank_sql();

struct QualityTrackRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::string> album_title;
    std::optional<std::string> codec;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> bitrate;
    std::string verdict;
    std::optional<std::string> artwork_path;  // folder/<hash>.<format> when both are known
    bool operator==(const QualityTrackRow&) const = default;
};

// The current row of the quality list query, columns read by name; the first
// missing or mistyped column fails with the column-decoding error.
tl::expected<QualityTrackRow, DatabaseError> read_track_row(const db::SqliteStatement& row,
                                                            const std::filesystem::path& artwork_folder);

}  // namespace larkspin::library::quality
