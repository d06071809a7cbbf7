#pragma once
// The inventory's issue categories and the fixed conditions that pick the tracks
// of each from the library track list.
#include <array>
#include <optional>
#include <string_view>

namespace larkspin::library::inventory {

// In summary order.
inline constexpr std::array<std::string_view, 15> kIssueCategories = {
    "missing_title",          "missing_artist",
    "missing_album",          "missing_year",
    "missing_track_number",   "missing_cover",
    "untaggable",             "probable_fake_lossless",
    "album_year_conflict",    "compilation_no_album_artist",
    "duplicate_track_number", "track_number_gap",
    "album_missing_tracks",   "probable_duplicate",
    "phantom_artist"};

// The condition, beginning with "AND", that a category's tracks meet in the
// library track list; none for a key without one (compared exactly). The texts
// are fixed: no caller text reaches the SQL.
std::optional<std::string_view> issue_filter_sql(std::string_view key);

}  // namespace larkspin::library::inventory
