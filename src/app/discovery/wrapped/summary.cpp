/*
 * Builds one year's report by running the yearly statements on a profile's pool and filling a
 * single WrappedReport part by part. build_summary finds the active profile and its artwork
 * folders, and summarise_year turns the year into time bounds that the helpers share through a
 * YearScope. Each helper writes its own fields of the report and passes a statement error up,
 * which ends the work and discards what was filled. The mood and the artist count take a default
 * instead.
 */
#include "app/discovery/wrapped/summary.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/discovery/stats/count_or_zero.hpp"
#include "app/discovery/stats/local_buckets.hpp"
#include "app/discovery/stats/ranking_sql.hpp"
#include "app/discovery/wrapped/mood.hpp"
#include "app/discovery/wrapped/streak.hpp"
#include "app/discovery/wrapped/wrapped_sql.hpp"
#include "app/library/select_rows.hpp"
#include "app/state/app_state.hpp"
#include "core/base/year_range.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::discovery::wrapped {

namespace {

// The single row of kTotalsSql; the field names below equal the statement's column aliases.
struct YearTotalsRow {
    std::int64_t total_plays = 0;
    std::int64_t total_listened_ms = 0;
    std::int64_t unique_tracks = 0;
    std::int64_t unique_albums = 0;
};
constexpr auto describe(wire::Tag<YearTotalsRow>) {
    using T = YearTotalsRow;
    return wire::record<T>("YearTotalsRow", wire::field("total_plays", &T::total_plays),
                           wire::field("total_listened_ms", &T::total_listened_ms),
                           wire::field("unique_tracks", &T::unique_tracks),
                           wire::field("unique_albums", &T::unique_albums));
}

struct YearMonthRow {
    // Month number as text, "01" to "12". Optional because SQLite's strftime yields NULL for a
    // time it cannot represent as a date.
    std::optional<std::string> m;
    std::int64_t plays = 0;
    std::int64_t listened_ms = 0;
};
constexpr auto describe(wire::Tag<YearMonthRow>) {
    using T = YearMonthRow;
    return wire::record<T>("YearMonthRow", wire::field("m", &T::m), wire::field("plays", &T::plays),
                           wire::field("listened_ms", &T::listened_ms));
}

struct YearHourRow {
    // Local hour as text, "00" to "23", or absent like the month above.
    std::optional<std::string> h;
    std::int64_t plays = 0;
};
constexpr auto describe(wire::Tag<YearHourRow>) {
    return wire::record<YearHourRow>("YearHourRow", wire::field("h", &YearHourRow::h),
                                     wire::field("plays", &YearHourRow::plays));
}

struct YearDayRow {
    std::optional<std::string> day;
};
constexpr auto describe(wire::Tag<YearDayRow>) {
    return wire::record<YearDayRow>("YearDayRow", wire::field("day", &YearDayRow::day));
}

// One year's bounds and where its pictures live.
struct YearScope {
    // Borrowed, not owned: the scope must not outlive the pool. In build_summary the profile lease
    // stays alive for the whole call.
    db::Pool& pool;
    // Unix milliseconds, with start inside the year and end the first instant after it, as the
    // statements compare them.
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::filesystem::path artwork;
    std::filesystem::path metadata_artwork;
};

// Tracks never analysed drop out; a failing statement leaves every sum absent.
MoodAggregateRow year_analysis_sums(const YearScope& scope) {
    // The values fill ?1, ?2 and ?3 in this order; here ?3 is the confidence threshold, not a row
    // limit.
    auto rows = library::select_rows<MoodAggregateRow>(scope.pool, kMoodSql, scope.start, scope.end, kTrustedBpmConfidence);
    if (!rows || rows->empty()) return {};
    return rows->front();
}

tl::expected<void, AppError> fill_totals(const YearScope& scope, WrappedReport& out) {
    auto rows = library::select_rows<YearTotalsRow>(scope.pool, kTotalsSql, scope.start, scope.end);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    // An aggregate without GROUP BY yields one row even for a year without plays, so such a year
    // gets zeros from the statement itself.
    if (!rows->empty()) {
        const auto& row = rows->front();
        out.total_plays = row.total_plays;
        out.total_listened_ms = row.total_listened_ms;
        out.unique_tracks = row.unique_tracks;
        out.unique_albums = row.unique_albums;
    }
    // Counted by a statement of its own: joining the artists into the totals would repeat a play
    // for each artist of its track and inflate the plays and listened time. A failure here becomes
    // 0 and does not fail the totals.
    out.unique_artists = stats::count_or_zero(scope.pool, kArtistCountSql, scope.start, scope.end);
    return {};
}

// Runs the three rankings in turn, each with its own limit as ?3, and lets the artwork helpers
// turn the rows into report entries. Track and album pictures are looked up in the library's
// artwork folder, artist pictures in the metadata one.
tl::expected<void, AppError> fill_rankings(const YearScope& scope, WrappedReport& out) {
    auto tracks = library::select_rows<TopTrackRow>(scope.pool, top_tracks_year_sql(), scope.start, scope.end,
                                                    kTopTracks);
    if (!tracks) return tl::unexpected(std::move(tracks.error()));
    out.top_tracks = artwork::stats::attach_artwork_paths(std::move(*tracks), scope.artwork);
    auto artists = library::select_rows<TopArtistPictureRow>(scope.pool, top_artists_year_sql(), scope.start,
                                                             scope.end, kTopArtists);
    if (!artists) return tl::unexpected(std::move(artists.error()));
    out.top_artists = artwork::stats::attach_picture_paths(std::move(*artists), scope.metadata_artwork);
    auto albums = library::select_rows<TopAlbumRow>(scope.pool, top_albums_year_sql(), scope.start, scope.end,
                                                    kTopAlbums);
    if (!albums) return tl::unexpected(std::move(albums.error()));
    out.top_albums = artwork::stats::attach_artwork_paths(std::move(*albums), scope.artwork);
    return {};
}

// The month and hour statements return no row for a month or hour without plays, so the full list
// of zeros is laid out first and the rows are then placed by index.
tl::expected<void, AppError> fill_calendar(const YearScope& scope, WrappedReport& out) {
    auto months = library::select_rows<YearMonthRow>(scope.pool, kMonthsSql, scope.start, scope.end);
    if (!months) return tl::unexpected(std::move(months.error()));
    out.by_month.assign(12, MonthListening{});
    for (const auto& row : *months)
        if (const auto index = stats::bucket_index(row.m, 1, 12))
            out.by_month[*index] = MonthListening{row.plays, row.listened_ms};
    auto hours = library::select_rows<YearHourRow>(scope.pool, kHoursSql, scope.start, scope.end);
    if (!hours) return tl::unexpected(std::move(hours.error()));
    out.by_hour.assign(24, 0);
    for (const auto& row : *hours)
        if (const auto index = stats::bucket_index(row.h, 0, 24)) out.by_hour[*index] = row.plays;
    auto busiest = library::select_rows<DayListening>(scope.pool, kMostActiveDaySql, scope.start, scope.end);
    if (!busiest) return tl::unexpected(std::move(busiest.error()));
    // Grouping yields no row for a year without plays, and the field then stays empty.
    if (!busiest->empty()) out.most_active_day = std::move(busiest->front());
    return {};
}

// Fills the year's first play and its longest streak. Both stay empty when the year has no plays,
// which is not an error.
tl::expected<void, AppError> fill_firsts(const YearScope& scope, WrappedReport& out) {
    auto first = library::select_rows<FirstListen>(scope.pool, first_listen_sql(), scope.start, scope.end);
    if (!first) return tl::unexpected(std::move(first.error()));
    if (!first->empty()) out.first_listen = std::move(first->front());
    auto days = library::select_rows<YearDayRow>(scope.pool, kStreakDaysSql, scope.start, scope.end);
    if (!days) return tl::unexpected(std::move(days.error()));
    std::vector<std::optional<std::string>> texts;
    texts.reserve(days->size());
    // longest_streak takes plain optional texts, so the strings are moved out of the rows; an
    // absent day stays in the list and is skipped there.
    for (auto& row : *days) texts.push_back(std::move(row.day));
    out.streak = longest_streak(texts);
    return {};
}

}  // namespace

// The inner join to track passes over plays whose track row is gone, so the result is the earliest
// play that still has a title to show.
const std::string& first_listen_sql() {
    // A function-local static is formatted on the first call, even with several threads calling,
    // and the returned reference stays valid until the program exits.
    static const std::string sql = fmt::format(
        "SELECT pe.track_id AS track_id, t.title AS title, {} AS artist_name, pe.played_at AS played_at"
        " FROM play_event pe JOIN track t ON t.id = pe.track_id WHERE {} ORDER BY pe.played_at ASC LIMIT 1",
        stats::kCreditedNamesSql, stats::kWindowFilter);
    return sql;
}

const std::string& top_tracks_year_sql() {
    // The window takes ?1 and ?2, so the limit must be ?3, matching the order in which
    // fill_rankings passes its values.
    static const std::string sql = stats::top_tracks_sql(stats::kWindowFilter, "?3");
    return sql;
}

const std::string& top_artists_year_sql() {
    static const std::string sql = stats::top_artists_sql(stats::kWindowFilter, "?3", false);
    return sql;
}

const std::string& top_albums_year_sql() {
    static const std::string sql = stats::top_albums_sql(stats::kWindowFilter, "?3");
    return sql;
}

tl::expected<WrappedReport, AppError> build_summary(const AppState& state, std::int32_t year) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into `active`, which must stay in scope until summarise_year returns
    // because it holds the pool's lease.
    auto& [leased, profile_id] = *active;
    return summarise_year(*leased, state.paths().profile_artwork_dir(profile_id), state.paths().metadata_artwork_dir(),
                          year);
}

tl::expected<WrappedReport, AppError> summarise_year(db::Pool& pool, const std::filesystem::path& artwork,
                                                      const std::filesystem::path& metadata_artwork,
                                                      std::int32_t year) {
    // The year becomes a pair of instants once, so every statement below covers exactly the same
    // span.
    const auto [start, end] = larkspin::wrapped::year_range(year);
    const YearScope scope{pool, start, end, artwork, metadata_artwork};
    WrappedReport out;
    out.year = year;
    if (auto done = fill_totals(scope, out); !done) return tl::unexpected(std::move(done.error()));
    if (auto done = fill_rankings(scope, out); !done) return tl::unexpected(std::move(done.error()));
    if (auto done = fill_calendar(scope, out); !done) return tl::unexpected(std::move(done.error()));
    // Cannot fail: absent sums give a mood with empty fields, and the report goes on.
    out.mood = mood_from_sums(year_analysis_sums(scope));
    if (auto done = fill_firsts(scope, out); !done) return tl::unexpected(std::move(done.error()));
    return out;
}

}  // namespace larkspin::discovery::wrapped
