/*
 * Loads the listening figures of one period as typed rows. Each loader turns the range text into a
 * start time and binds it as the first parameter; the rankings bind their limit second. Track,
 * artist and album rows then pass through a step that attaches picture paths from the given
 * folders, while the other figures come straight from their statements. Database errors go back to
 * the caller, except for the artist count of the overview.
 */
#include "app/discovery/stats/stats_queries.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/discovery/stats/count_or_zero.hpp"
#include "app/discovery/stats/local_buckets.hpp"
#include "app/discovery/stats/ranking_sql.hpp"
#include "app/discovery/stats/stats_sql.hpp"
#include "app/library/select_rows.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::discovery::stats {

namespace {

// Kept apart from StatsOverview because the rate may be NULL here and the artist count comes from
// a second statement.
struct OverviewRow {
    std::int64_t total_plays = 0;
    std::int64_t total_ms = 0;
    std::int64_t unique_tracks = 0;
    std::optional<double> completion_rate;
};
constexpr auto describe(wire::Tag<OverviewRow>) {
    using T = OverviewRow;
    return wire::record<T>("OverviewRow", wire::field("total_plays", &T::total_plays),
                           wire::field("total_ms", &T::total_ms), wire::field("unique_tracks", &T::unique_tracks),
                           wire::field("completion_rate", &T::completion_rate));
}

// The hour stays text, possibly NULL, until bucket_index checks it.
struct HourRow {
    std::optional<std::string> hour;
    std::int64_t plays = 0;
};
constexpr auto describe(wire::Tag<HourRow>) {
    return wire::record<HourRow>("HourRow", wire::field("hour", &HourRow::hour), wire::field("plays", &HourRow::plays));
}

// An empty result is bound as NULL, which kPeriodFilter takes as no lower bound, so all history
// counts.
std::optional<std::int64_t> period_start(std::string_view range) { return larkspin::stats::period_start_ms(range); }

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// initialising a local static is thread-safe. "?2" is the limit because kPeriodFilter already uses
// ?1.
const std::string& top_tracks_period_sql() {
    static const std::string sql = top_tracks_sql(kPeriodFilter, "?2");
    return sql;
}

// Asks for the artist's own artwork too, so a row can carry an artwork hash and a metadata picture
// hash. That is why load_top_artists needs two folders.
const std::string& top_artists_period_sql() {
    static const std::string sql = top_artists_sql(kPeriodFilter, "?2", true);
    return sql;
}

const std::string& top_albums_period_sql() {
    static const std::string sql = top_albums_sql(kPeriodFilter, "?2");
    return sql;
}

tl::expected<StatsOverview, AppError> load_overview(db::Pool& pool, std::string_view range) {
    // Worked out once and bound to both statements, so the artist count covers the same period as
    // the other figures.
    const auto start = period_start(range);
    auto rows = library::select_rows<OverviewRow>(pool, kOverviewSql, start);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    StatsOverview overview;
    if (!rows->empty()) {
        const auto& row = rows->front();
        overview.total_plays = row.total_plays;
        overview.total_ms = row.total_ms;
        overview.unique_tracks = row.unique_tracks;
        // A NULL rate is reported as 0.0, which callers can't tell from a real rate of zero.
        overview.completion_rate = row.completion_rate.value_or(0.0);
    }
    // Runs apart from the main statement and can't fail the overview: on an error the other
    // figures stand and the artists read 0.
    overview.unique_artists = count_or_zero(pool, kOverviewArtistsSql, start);
    return overview;
}

tl::expected<std::vector<TopTrack>, AppError> load_top_tracks(db::Pool& pool,
                                                              const std::filesystem::path& profile_artwork,
                                                              std::string_view range, std::int64_t limit) {
    // The limit reaches SQLite unchecked, where a negative LIMIT means no limit at all.
    auto rows = library::select_rows<TopTrackRow>(pool, top_tracks_period_sql(), period_start(range), limit);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return artwork::stats::attach_artwork_paths(std::move(*rows), profile_artwork);
}

tl::expected<std::vector<TopArtist>, AppError> load_top_artists(db::Pool& pool,
                                                                const std::filesystem::path& profile_artwork,
                                                                const std::filesystem::path& metadata_artwork,
                                                                std::string_view range, std::int64_t limit) {
    auto rows = library::select_rows<TopArtistRow>(pool, top_artists_period_sql(), period_start(range), limit);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return artwork::stats::attach_picture_paths(std::move(*rows), profile_artwork, metadata_artwork);
}

tl::expected<std::vector<TopAlbum>, AppError> load_top_albums(db::Pool& pool,
                                                              const std::filesystem::path& profile_artwork,
                                                              std::string_view range, std::int64_t limit) {
    // The period comes first and the limit second, matching ?1 and ?2 in the statement; swapping
    // them would still run but rank the wrong plays.
    auto rows = library::select_rows<TopAlbumRow>(pool, top_albums_period_sql(), period_start(range), limit);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return artwork::stats::attach_artwork_paths(std::move(*rows), profile_artwork);
}

tl::expected<std::vector<TopGenre>, AppError> load_top_genres(db::Pool& pool, std::string_view range,
                                                              std::int64_t limit) {
    return library::select_rows<TopGenre>(pool, kTopGenresSql, period_start(range), limit);
}

tl::expected<std::vector<DayListening>, AppError> load_listening_by_day(db::Pool& pool, std::string_view range) {
    return library::select_rows<DayListening>(pool, kListeningByDaySql, period_start(range));
}

tl::expected<HourPlays, AppError> load_listening_by_hour(db::Pool& pool, std::string_view range) {
    auto rows = library::select_rows<HourRow>(pool, kListeningByHourSql, period_start(range));
    if (!rows) return tl::unexpected(std::move(rows.error()));
    // Zeroed at the start, because an hour that returns no row must still read as 0 plays.
    HourPlays hours{};
    // A row "07" with 5 plays sets hours[7] to 5. NULL or out-of-range hours are skipped, which
    // keeps the write inside the array. The value is assigned, not added, so this relies on one
    // row per hour.
    for (const auto& row : *rows)
        if (const auto index = bucket_index(row.hour, 0, hours.size())) hours[*index] = row.plays;
    return hours;
}

}  // namespace larkspin::discovery::stats
