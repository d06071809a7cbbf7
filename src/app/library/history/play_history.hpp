#pragma once
// The listening-history views of the active profile: headline counts, plays
// per month, the plays newest first in pages bounded by time, and the tracks
// most recently played in earnest. Read only. Blocking (statements, thumbnail
// checks): call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/history/history_records.hpp"
#include "core/repository/recent_plays.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::history {

// Liked tracks, and distinct tracks with a counted play over the whole history.
tl::expected<ProfileStats, AppError> get_profile_stats(const AppState& state);

// Every event, orphaned or not, per local calendar month, oldest first; months
// without plays are absent.
tl::expected<std::vector<PlayHistoryMonth>, AppError> play_history_months(const AppState& state);

// Plays of available tracks with before_ms > played_at >= after_ms (each bound
// optional), newest first (the higher event id first on equal times). The limit
// is passed to SQLite as given: negative means none.
tl::expected<std::vector<PlayHistoryEntry>, AppError> list_play_history(const AppState& state,
                                                                        std::optional<std::int64_t> before_ms,
                                                                        std::optional<std::int64_t> after_ms,
                                                                        std::int64_t limit);

// Available tracks (of `library_id` when given) with a counted play, each once
// with its latest counted play, most recent first.
tl::expected<std::vector<RecentPlayEntry>, AppError> list_recent_plays(const AppState& state,
                                                                       std::optional<std::int64_t> library_id,
                                                                       std::int64_t limit);

// The rows in order with their artwork paths: folder/<hash>.<format> when both
// are known (existence not tested) and each thumbnail path when its file
// exists. Blocking.
std::vector<PlayHistoryEntry> expand_rows(std::vector<PlayHistoryRow> rows, const std::filesystem::path& artwork_dir);
std::vector<RecentPlayEntry> expand_rows(std::vector<RecentPlay> rows, const std::filesystem::path& artwork_dir);

}  // namespace larkspin::library::history
