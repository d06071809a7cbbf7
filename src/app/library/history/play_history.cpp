/*
 * Reads the active profile's play history through fixed SQL statements and turns the rows into the
 * records callers receive. Each public query first leases the profile's pool and returns an
 * AppError as soon as a step fails. The totals and months never look at the artwork folder, while
 * the two track lists pass their rows through expanded_history_rows, where expand_rows adds
 * artwork paths in a blocking task. Those lists take pool and artwork folder from one
 * active_profile result, so both belong to the same profile.
 */
#include "app/library/history/play_history.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/library/history/month_buckets.hpp"
#include "app/library/history/recent_play_rows.hpp"
#include "app/library/select_rows.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::history {

namespace {

constexpr std::string_view kHistoryLikedCountSql = "SELECT COUNT(*) FROM liked_track";
// A track counts once however often it was played: two completed plays give 1, a single unfinished
// play of 14999 ms gives 0. kRecentCountedPlaysSql tests the same two conditions, so a new
// threshold has to go into both, or the total and the recent list disagree on what counts.
constexpr std::string_view kHistoryCountedPlaysSql =
    "SELECT COUNT(DISTINCT track_id) FROM play_event WHERE completed = 1 OR listened_ms >= 15000";

// Integer division turns milliseconds into the seconds that 'unixepoch' expects, and 'localtime'
// shifts the zone before the month is cut. 1709251200000 becomes 1709251200, midnight UTC on 1
// March 2024: bucket 2024-03 in UTC, but 2024-02 in a zone behind it. month_start_ms also works in
// local time, so the modifier must stay for bucket and start to agree.
constexpr std::string_view kHistoryMonthsSql =
    R"(SELECT strftime('%Y-%m', played_at / 1000, 'unixepoch', 'localtime') AS bucket,
       COUNT(*) AS plays
FROM play_event
GROUP BY bucket
ORDER BY bucket ASC)";

// Parameters: ?1 before (exclusive), ?2 after (inclusive), ?3 limit.
constexpr std::string_view kPlayHistorySql = R"(SELECT pe.id AS event_id,
       pe.played_at AS played_at,
       pe.listened_ms AS listened_ms,
       pe.completed AS completed,
       t.id AS track_id,
       t.title AS title,
       t.primary_artist AS artist_id,
       (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar2.name AS name FROM track_artist ta2
            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,
       (SELECT GROUP_CONCAT(id, ',') FROM (SELECT ta2.artist_id AS id FROM track_artist ta2
            JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,
       t.album_id AS album_id,
       al.title AS album_title,
       t.duration_ms AS duration_ms,
       aw.hash AS artwork_hash,
       aw.format AS artwork_format,
       t.file_path AS file_path
FROM play_event pe
JOIN track t        ON t.id = pe.track_id
LEFT JOIN album al  ON al.id = t.album_id
LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)
WHERE t.is_available = 1
  AND (?1 IS NULL OR pe.played_at < ?1)
  AND (?2 IS NULL OR pe.played_at >= ?2)
ORDER BY pe.played_at DESC, pe.id DESC
LIMIT ?3)";

struct PlaysBucketRow {
    std::string bucket;
    std::int64_t plays = 0;
};

// Rows are read by column name, so these names must equal the aliases bucket and plays in
// kHistoryMonthsSql.
constexpr auto describe(wire::Tag<PlaysBucketRow>) {
    return wire::record<PlaysBucketRow>("PlaysBucketRow", wire::field("bucket", &PlaysBucketRow::bucket),
                                        wire::field("plays", &PlaysBucketRow::plays));
}

AppError history_database_error(DatabaseError error) {
    return AppError(repository::database_error(std::move(error)));
}

// COUNT without GROUP BY yields one row even on an empty table, so the 0 for a missing row is only
// a fallback; a failed step comes back as an error instead.
tl::expected<std::int64_t, DatabaseError> history_count(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.bound(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? (*stmt)->column_int64(0) : 0;
}

using HistoryPaths = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>;

// Gives the full image, the small and the large thumbnail, in that order. A missing or rejected
// format leaves all three empty, even though thumbnails are looked up by hash alone.
HistoryPaths history_artwork_paths(const std::optional<std::string>& hash, const std::optional<std::string>& format,
                                   const std::filesystem::path& artwork_dir, const thumbnails::ThumbnailIndex& index) {
    // Names from a row that are not plain file names would point outside the folder.
    if (!hash || !format || !thumbnails::is_plain_name(*hash) || !thumbnails::is_plain_name(*format)) return {};
    auto [small, large] = index.thumbnail_paths(*hash);
    return {thumbnails::path_text(artwork_dir / (*hash + "." + *format)), std::move(small), std::move(large)};
}

template <class Row>
thumbnails::ThumbnailIndex history_index(const std::vector<Row>& rows, const std::filesystem::path& artwork_dir) {
    // An upper bound on the lookups to come: rows sharing a hash count separately, and a row
    // without a format is counted but not looked up.
    const auto lookups = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.artwork_hash.has_value(); }));
    return thumbnails::ThumbnailIndex::build(artwork_dir, lookups);
}

}  // namespace

std::vector<PlayHistoryEntry> expand_rows(std::vector<PlayHistoryRow> rows, const std::filesystem::path& artwork_dir) {
    const auto index = history_index(rows, artwork_dir);
    std::vector<PlayHistoryEntry> out;
    out.reserve(rows.size());
    for (auto& r : rows) {
        PlayHistoryEntry e;
        // Moves only the PlayedTrack part out of the row. The fields read from r below must belong
        // to the row type itself, since one that lived in PlayedTrack would be read after its
        // move.
        static_cast<PlayedTrack&>(e) = std::move(static_cast<PlayedTrack&>(r));
        e.event_id = r.event_id;
        e.played_at = r.played_at;
        e.listened_ms = r.listened_ms;
        e.completed = r.completed;
        e.duration_ms = r.duration_ms;
        e.file_path = std::move(r.file_path);
        std::tie(e.artwork_path, e.artwork_path_1x, e.artwork_path_2x) =
            history_artwork_paths(r.artwork_hash, r.artwork_format, artwork_dir, index);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<RecentPlayEntry> expand_rows(std::vector<RecentPlay> rows, const std::filesystem::path& artwork_dir) {
    const auto index = history_index(rows, artwork_dir);
    std::vector<RecentPlayEntry> out;
    out.reserve(rows.size());
    for (auto& r : rows) {
        RecentPlayEntry e;
        static_cast<PlayedTrack&>(e) = std::move(static_cast<PlayedTrack&>(r));
        e.duration_ms = r.duration_ms;
        e.played_at = r.played_at;
        e.file_path = std::move(r.file_path);
        std::tie(e.artwork_path, e.artwork_path_1x, e.artwork_path_2x) =
            history_artwork_paths(r.artwork_hash, r.artwork_format, artwork_dir, index);
        out.push_back(std::move(e));
    }
    return out;
}

tl::expected<ProfileStats, AppError> get_profile_stats(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // Each count runs by itself; a failing one is reported rather than shown as 0,
    // which would tell the user there are no likes or plays when none were counted.
    ProfileStats stats;
    // Pairs each statement with the field it fills, so another total needs one more pair here. The
    // first failure drops the whole result, including a count already stored.
    for (auto [sql, out] : {std::pair{kHistoryLikedCountSql, &stats.liked_count},
                            std::pair{kHistoryCountedPlaysSql, &stats.recent_plays_count}}) {
        auto count = (*leased)->with_connection([&](db::SqliteConnection& conn) { return history_count(conn, sql); });
        if (!count) return tl::unexpected(history_database_error(std::move(count.error())));
        *out = *count;
    }
    return stats;
}

tl::expected<std::vector<PlayHistoryMonth>, AppError> play_history_months(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = select_rows<PlaysBucketRow>(**leased, kHistoryMonthsSql);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    std::vector<PlayHistoryMonth> months;
    months.reserve(rows->size());
    for (const auto& row : *rows) {
        const MonthBucket bucket = parse_month_bucket(row.bucket);
        // Text that does not parse still gives an entry, under the default year or month, so its
        // plays are not lost. The total can exceed what list_play_history finds for the same
        // month, since the list leaves out events whose track is gone or unavailable.
        months.push_back(
            PlayHistoryMonth{bucket.year, bucket.month, month_start_ms(bucket.year, bucket.month), row.plays});
    }
    return months;
}

namespace {

// The expansion looks at thumbnail files; work that throws did not complete.
template <class Row>
auto expanded_history_rows(std::vector<Row> rows, const std::filesystem::path& artwork_dir)
    -> tl::expected<decltype(expand_rows(std::move(rows), artwork_dir)), AppError> {
    // The row type picks the expand_rows overload. The task moves from rows, so they must not be
    // read afterwards.
    auto expanded = base::run_blocking_task([&] { return expand_rows(std::move(rows), artwork_dir); });
    if (!expanded) return tl::unexpected(AppError::other("history rows join: " + expanded.error()));
    return std::move(*expanded);
}

}  // namespace

tl::expected<std::vector<PlayHistoryEntry>, AppError> list_play_history(const AppState& state,
                                                                        std::optional<std::int64_t> before_ms,
                                                                        std::optional<std::int64_t> after_ms,
                                                                        std::int64_t limit) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // An unset bound arrives as NULL, which switches its condition off. With events at 3000, 2000
    // and 1000, before 3000 and after 1000 return 2000, then 1000. The arguments must keep the
    // order of ?1, ?2 and ?3.
    auto rows = select_rows<PlayHistoryRow>(*leased, kPlayHistorySql, before_ms, after_ms, limit);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return expanded_history_rows(std::move(*rows), artwork_dir);
}

tl::expected<std::vector<RecentPlayEntry>, AppError> list_recent_plays(const AppState& state,
                                                                       std::optional<std::int64_t> library_id,
                                                                       std::int64_t limit) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // The picking and the reading of the picked tracks see one snapshot.
    auto read = db::Transaction::begin(*leased);
    if (!read) return tl::unexpected(history_database_error(std::move(read.error())));
    auto rows = read_recent_play_rows(**read, library_id, limit);
    if (!rows) return tl::unexpected(history_database_error(std::move(rows.error())));
    // Ends the snapshot before thumbnail files are checked, so slow file access does not hold the
    // read open. The rows are already decoded and no longer need the statement.
    if (auto ended = read->commit(); !ended) return tl::unexpected(history_database_error(std::move(ended.error())));
    return expanded_history_rows(std::move(*rows), artwork_dir);
}

}  // namespace larkspin::library::history
