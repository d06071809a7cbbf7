#include "app/library/years/years.hpp"

#include "app/library/select_rows.hpp"

#include "core/base/blocking_task.hpp"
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

// Parameter: the library id (NULL: every library). The years come from the
// available tracks that the triggers count per year, album and library, in
// key order, so no year group is sorted; year_key 0 (no usable year) is
// answered as NULL and listed last. A year's cover is that of its album (with
// a cover) with the most tracks in the year, the smaller album id on a tie,
// looked up for each year alone through the key's year prefix.
constexpr std::string_view kListYears = R"(WITH years AS (
    SELECT year_key,
           SUM(track_count) AS track_count,
           COUNT(DISTINCT NULLIF(album_key, '')) AS album_count
    FROM year_album_sums
    WHERE (?1 IS NULL OR library_id = ?1)
    GROUP BY year_key
)
SELECT NULLIF(y.year_key, 0) AS year, y.track_count, y.album_count,
       aw.hash   AS artwork_hash,
       aw.format AS artwork_format
FROM years y
LEFT JOIN artwork aw ON aw.id = (
    SELECT al.artwork_id
    FROM year_album_sums s
    JOIN album al ON al.id = s.album_key
    WHERE s.year_key = y.year_key AND (?1 IS NULL OR s.library_id = ?1) AND al.artwork_id IS NOT NULL
    GROUP BY s.album_key
    ORDER BY SUM(s.track_count) DESC, al.id
    LIMIT 1)
ORDER BY y.year_key = 0, y.year_key DESC)";

struct YearRow {
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};

constexpr auto describe(wire::Tag<YearRow>) {
    using T = YearRow;
    return wire::record<T>("YearRow", wire::field("year", &T::year), wire::field("track_count", &T::track_count),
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

std::vector<YearListItem> expand_rows(std::vector<YearListItem> rows, const std::filesystem::path& artwork_dir) {
    thumbnails::set_thumbnail_flags(rows, artwork_dir);
    return rows;
}

tl::expected<YearPage, AppError> list_years(const AppState& state, std::optional<std::int64_t> library_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto listed = select_rows<YearRow>(*leased, kListYears, library_id);
    if (!listed) return tl::unexpected(std::move(listed.error()));
    std::vector<YearListItem> rows;
    rows.reserve(listed->size());
    for (auto& r : *listed)
        rows.push_back(YearListItem{{std::move(r.artwork_hash), std::move(r.artwork_format)}, r.year, r.track_count,
                               r.album_count});
    auto expanded = base::run_blocking_task([&] { return expand_rows(std::move(rows), artwork_dir); });
    if (!expanded) return tl::unexpected(AppError::other("year row expand join: " + expanded.error()));
    return YearPage{thumbnails::path_text(artwork_dir), std::move(*expanded)};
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
                        [](std::int64_t sum, const TrackView& t) { return sum + t.duration_ms; });
    if (const auto* cover = year_detail::pick_cover_track(*tracks)) {
        out.artwork_path = cover->artwork_path;
        out.artwork_path_1x = cover->artwork_path_1x;
        out.artwork_path_2x = cover->artwork_path_2x;
    }
    out.tracks = std::move(*tracks);
    return out;
}

}  // namespace larkspin::library::years
