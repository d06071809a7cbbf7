#include "app/library/years/years.hpp"

#include "app/library/select_rows.hpp"

#include "core/artwork/thumbnail_flags.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/genres/detail_tracks.hpp"
#include "app/library/years/top_album.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::years {

namespace {

// The one rule for a usable year. The detail filters on it; the list reads
// year_album_sums, whose triggers file each track under the same rule (year 0
// there: no usable year).
constexpr std::string_view kYearExpression = "CASE WHEN t.year BETWEEN 1 AND 9999 THEN t.year END";

// Parameters: library id twice. The available tracks counted per year, album
// and library by the triggers are added up per year and album first; the year
// rows and the covers both come from those counts. A year's cover is that of
// its album (with a cover) with the most tracks in the year, the smaller album
// id on a tie; the group without a year matches its covers through IS. Each
// (year, album) pair is one row, so counting the rows with an album counts the
// distinct albums.
constexpr std::string_view kListYears = R"(WITH per_album AS (
    SELECT NULLIF(year_key, 0) AS year,
           NULLIF(album_key, '') AS album_id,
           SUM(track_count) AS track_count
    FROM year_album_sums
    WHERE (? IS NULL OR library_id = ?)
    GROUP BY year_key, album_key
),
years AS (
    SELECT year,
           SUM(track_count) AS track_count,
           COUNT(album_id) AS album_count
    FROM per_album
    GROUP BY year
),
covers AS (
    SELECT p.year, al.artwork_id,
           ROW_NUMBER() OVER (
               PARTITION BY p.year ORDER BY p.track_count DESC, al.id
           ) AS rank
    FROM per_album p
    JOIN album al ON al.id = p.album_id
    WHERE al.artwork_id IS NOT NULL
)
SELECT y.year, y.track_count, y.album_count,
       aw.hash   AS artwork_hash,
       aw.format AS artwork_format
FROM years y
LEFT JOIN covers  c  ON c.year IS y.year AND c.rank = 1
LEFT JOIN artwork aw ON aw.id = c.artwork_id
ORDER BY y.year IS NULL, y.year DESC)";

struct YearListRow {
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};

constexpr auto describe(wire::Tag<YearListRow>) {
    using T = YearListRow;
    return wire::record<T>("YearListRow", wire::field("year", &T::year), wire::field("track_count", &T::track_count),
                           wire::field("album_count", &T::album_count), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}

// "(<year expression>) IS ?": NULL selects the tracks without a usable year.
std::string year_condition() {
    std::string condition = "(";
    condition += kYearExpression;
    condition += ") IS ?";
    return condition;
}

}  // namespace

std::vector<YearRow> expand_rows(std::vector<YearRow> rows, const std::filesystem::path& artwork_dir) {
    thumbnails::set_thumbnail_flags(rows, artwork_dir);
    return rows;
}

tl::expected<YearPage, AppError> list_years(const AppState& state, std::optional<std::int64_t> library_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto listed = select_rows<YearListRow>(*leased, kListYears, library_id, library_id);
    if (!listed) return tl::unexpected(std::move(listed.error()));
    std::vector<YearRow> rows;
    rows.reserve(listed->size());
    for (auto& r : *listed)
        rows.push_back(YearRow{r.year, r.track_count, r.album_count, std::move(r.artwork_hash),
                               std::move(r.artwork_format)});
    return YearPage{thumbnails::path_text(artwork_dir), expand_rows(std::move(rows), artwork_dir)};
}

tl::expected<YearDetail, AppError> get_year_detail(const AppState& state, std::optional<std::int64_t> year) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto tracks = detail::detail_tracks(*leased, "", year_condition(), year, artwork_dir);
    if (!tracks) return tl::unexpected(std::move(tracks.error()));

    YearDetail out;
    out.year = year;
    out.track_count = static_cast<std::int64_t>(tracks->size());
    out.total_duration_ms =
        std::accumulate(tracks->begin(), tracks->end(), std::int64_t{0},
                        [](std::int64_t sum, const TrackWithPathsDto& t) { return sum + t.duration_ms; });
    if (const auto* cover = year_detail::pick_cover_track(*tracks)) {
        out.artwork_path = cover->artwork_path;
        out.artwork_path_1x = cover->artwork_path_1x;
        out.artwork_path_2x = cover->artwork_path_2x;
    }
    out.tracks = std::move(*tracks);
    return out;
}

}  // namespace larkspin::library::years
