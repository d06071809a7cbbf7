/*
 * Sorts each available track into one verdict with a single SQL CASE and serves two reads from it.
 * The summary groups the subquery by verdict and hands the counts to summary_figures. The track
 * list checks its arguments, then counts and fetches one page in one transaction, with the same
 * FROM text and the same bound filters for both statements. Rows are decoded by read_track_row,
 * and thumbnail paths are added once the transaction is over.
 */
#include "app/library/quality/quality_report.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/library/quality/quality_rows.hpp"
#include "app/library/quality/quality_summary.hpp"
#include "app/library/search/search_text.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::quality {

namespace {

// The first matching WHEN wins, so the order of the tests is part of the rule. The IS NOT NULL
// guard turns a missing codec into false rather than NULL, so NOT makes it true and the track is
// 'not_measured'. The LEFT JOIN keeps tracks without an analysis row, which become 'pending'. The
// 'lossy_source' limit is 21000 Hz at 44100 (22050 - 1000 = 21050, capped) but 15000 Hz at 32000.
// At 96000 a cutoff of 20000 is 'lossy_source', 24000 is 'upsampled' and 35000 is 'consistent', as
// is a measured track with no cutoff.
constexpr std::string_view kVerdictSubquery =
    "SELECT t.id AS id, "
    "CASE "
    "WHEN t.codec IN ('MP3', 'Vorbis', 'Opus', 'Speex') OR (t.codec = 'AAC' AND t.bit_depth IS NULL) "
    "THEN 'lossy' "
    "WHEN NOT (t.codec IS NOT NULL AND (t.codec IN ('FLAC', 'WAV', 'AIFF', 'PCM', 'APE', 'WavPack') "
    "OR (t.codec = 'AAC' AND t.bit_depth IS NOT NULL))) THEN 'not_measured' "
    "WHEN ta.bandwidth_version IS NULL OR ta.bandwidth_version < 1 THEN 'pending' "
    "WHEN ta.peak IS NOT NULL AND ta.peak < 0.001 THEN 'silent' "
    "WHEN (t.codec IS NOT NULL AND (t.codec IN ('FLAC', 'WAV', 'AIFF', 'PCM', 'APE', 'WavPack') "
    "OR (t.codec = 'AAC' AND t.bit_depth IS NOT NULL))) "
    "AND ta.cutoff_hz IS NOT NULL AND t.sample_rate IS NOT NULL "
    "AND ta.cutoff_hz <= MIN(21000, t.sample_rate / 2.0 - 1000) THEN 'lossy_source' "
    "WHEN t.sample_rate > 48000 AND ta.cutoff_hz IS NOT NULL AND ta.cutoff_hz <= 30000 THEN 'upsampled' "
    "ELSE 'consistent' END AS verdict, "
    "ta.cutoff_hz AS cutoff_hz, ta.analyzed_at AS analyzed_at "
    "FROM track t LEFT JOIN track_analysis ta ON ta.track_id = t.id "
    "WHERE t.is_available = 1";

constexpr std::int64_t kMaxQualityPage = 500;
constexpr std::string_view kUnknownVerdict = "unknown quality verdict: ";

// One group of summary_sql. `last` is optional because MAX over nothing but NULLs is NULL, as in
// the 'pending' group.
struct VerdictCountRow {
    std::string verdict;
    std::int64_t n = 0;
    std::optional<std::int64_t> last;
};

// The field names repeat the column aliases of summary_sql; rename them together.
constexpr auto describe(wire::Tag<VerdictCountRow>) {
    using T = VerdictCountRow;
    return wire::record<T>("VerdictCountRow", wire::field("verdict", &T::verdict), wire::field("n", &T::n),
                           wire::field("last", &T::last));
}

// GROUP BY gives no row for a verdict that no track holds; summary_figures fills in the 0. The
// inner CASE yields NULL for the three verdicts that do not rest on a measurement, so their
// analysis times never count towards the latest one.
std::string summary_sql() {
    return "SELECT verdict, COUNT(*) AS n, "
           "MAX(CASE WHEN verdict NOT IN ('lossy', 'not_measured', 'pending') THEN analyzed_at END) AS last "
           "FROM (" +
           std::string(kVerdictSubquery) + ") GROUP BY verdict";
}

// The FROM part of both page statements; the condition binds the verdict twice,
// then the format values.
std::string page_from_sql(const std::string& format_condition) {
    // A NULL verdict makes the first test true and lets every verdict through. The LEFT JOINs keep
    // tracks without album or artwork, and COALESCE prefers the album's cover to the track's own.
    // The format condition is spliced in as SQL text, so it may carry placeholders but no user
    // text.
    return "FROM (" + std::string(kVerdictSubquery) +
           ") q JOIN track t ON t.id = q.id LEFT JOIN album al ON al.id = t.album_id "
           "LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id) "
           "WHERE (? IS NULL OR q.verdict = ?) AND " +
           format_condition;
}

// Aliases matter here, since read_track_row looks columns up by name. The inner ORDER BY feeds the
// artist names to GROUP_CONCAT in credit order, and the closing space separates the list from the
// FROM that follows.
constexpr std::string_view kPageColumns =
    "SELECT t.id, t.title, al.title AS album_title, "
    "(SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar.name AS name FROM track_artist tc "
    "JOIN artist ar ON ar.id = tc.artist_id WHERE tc.track_id = t.id ORDER BY tc.position)) AS artist_name, "
    "t.codec, t.bit_depth, t.sample_rate, t.bitrate, aw.hash AS artwork_hash, aw.format AS artwork_format, "
    "q.cutoff_hz, q.verdict ";

// Binds the verdict twice and then the format values from ?1 on; answers the
// next free index.
tl::expected<int, DatabaseError> bind_page_filters(db::SqliteStatement& stmt, const std::optional<std::string>& verdict,
                                                   const std::vector<std::string>& format_values) {
    int index = 0;
    // Plain `?` marks are numbered from left to right, so the two uses of the verdict take 1 and
    // 2. With one format value at 3, the function answers 4.
    for (int twice = 0; twice < 2; ++twice)
        if (auto bound = stmt.bind(++index, verdict); !bound) return tl::unexpected(bound.error());
    for (const auto& value : format_values)
        if (auto bound = stmt.bind(++index, value); !bound) return tl::unexpected(bound.error());
    return index + 1;
}

// `total` counts the tracks that match the filters across all pages, while `items` holds the
// requested page alone.
struct QualityPageRead {
    std::int64_t total = 0;
    std::vector<QualityTrack> items;
};

tl::expected<QualityPageRead, DatabaseError> read_quality_page(db::Pool& pool,
                                                               const std::optional<std::string>& verdict,
                                                               const track_search::CodecClause& format,
                                                               std::int64_t offset, std::int64_t limit,
                                                               const std::filesystem::path& artwork_folder) {
    const std::string from = page_from_sql(format.sql);
    // One transaction around both statements keeps the total and the page on the same state of the
    // library. The early returns below leave without committing.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(tx.error());
    QualityPageRead out;
    {
        // The block ends this statement's life before the page statement is prepared; the second
        // block likewise ends before the commit.
        auto count = (*tx)->prepare("SELECT COUNT(*) " + from);
        if (!count) return tl::unexpected(count.error());
        if (auto bound = bind_page_filters(*count, verdict, format.values); !bound)
            return tl::unexpected(bound.error());
        auto stepped = count->step();
        if (!stepped) return tl::unexpected(stepped.error());
        if (*stepped) out.total = count->column_int64(0);
    }
    {
        // Within a verdict, `cutoff_hz IS NULL` is 0 for known cutoffs, so these come first,
        // lowest leading, and unknown ones last. The id settles equal titles; without it, rows
        // could repeat or vanish between pages.
        auto page = (*tx)->prepare(std::string(kPageColumns) + from + " ORDER BY " + verdict_rank_sql() +
                                   ", q.cutoff_hz IS NULL, q.cutoff_hz, t.title COLLATE FOLD, t.id LIMIT ? OFFSET ?");
        if (!page) return tl::unexpected(page.error());
        auto next = bind_page_filters(*page, verdict, format.values);
        if (!next) return tl::unexpected(next.error());
        // LIMIT and OFFSET follow the filters, so their indexes shift with the number of format
        // values: 3 and 4 without a format, 4 and 5 with one value.
        if (auto bound = page->bind(*next, limit); !bound) return tl::unexpected(bound.error());
        if (auto bound = page->bind(*next + 1, offset); !bound) return tl::unexpected(bound.error());
        for (;;) {
            auto stepped = page->step();
            if (!stepped) return tl::unexpected(stepped.error());
            if (!*stepped) break;
            auto row = read_track_row(*page, artwork_folder);
            // One row that fails to decode fails the whole page, so no track is dropped silently.
            if (!row) return tl::unexpected(row.error());
            out.items.push_back(std::move(*row));
        }
    }
    if (auto committed = tx->commit(); !committed) return tl::unexpected(committed.error());
    return out;
}

}  // namespace

// The view points at a string constant and stays valid for the program's life. The text is a bare
// SELECT, so a caller has to put it in parentheses to read from it.
std::string_view verdict_subquery() { return kVerdictSubquery; }

tl::expected<QualitySummary, AppError> library_quality_summary(const AppState& state) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto rows = (*pool)->with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<VerdictCountRow>, DatabaseError> {
            auto stmt = conn.prepare(summary_sql());
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<VerdictCountRow>(*stmt);
        });
    if (!rows) return tl::unexpected(AppError(repository::database_error(std::move(rows.error()))));
    std::map<std::string, std::int64_t> counts;
    std::optional<std::int64_t> latest;
    // The latest time is the greatest over the groups; it stays unset when no group has one.
    for (const auto& row : *rows) {
        counts[row.verdict] = row.n;
        if (row.last && (!latest || *row.last > *latest)) latest = row.last;
    }
    return summary_figures(counts, latest);
}

tl::expected<QualityTrackPage, AppError> library_quality_tracks(const AppState& state,
                                                                const std::optional<std::string>& verdict,
                                                                const std::optional<std::string>& format,
                                                                std::int64_t offset, std::int64_t limit) {
    // The match is exact, case included, and is made before the profile is opened, so an unknown
    // verdict costs no database work.
    if (verdict && std::find(kVerdicts.begin(), kVerdicts.end(), *verdict) == kVerdicts.end())
        return tl::unexpected(AppError::other(std::string(kUnknownVerdict) + *verdict));
    offset = std::max<std::int64_t>(offset, 0);
    // A limit of 0 becomes 1 and 9999 becomes 500.
    limit = std::clamp<std::int64_t>(limit, 1, kMaxQualityPage);
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into `active`, which therefore has to outlive the read that uses the
    // leased pool.
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);
    // No format and an empty one both list every format.
    const track_search::CodecClause condition = format && !format->empty()
                                                    ? track_search::codec_clause({*format})
                                                    : track_search::CodecClause{"1", {}};
    // The condition "1" used without a format keeps the AND in page_from_sql valid and true for
    // every row, with nothing to bind.
    auto read = read_quality_page(*leased, verdict, condition, offset, limit, artwork_folder);
    if (!read) return tl::unexpected(AppError(repository::database_error(std::move(read.error()))));
    QualityTrackPage out{read->total, std::move(read->items)};
    // Looking for thumbnails touches the disk, so it waits until the read transaction has ended.
    for (auto& track : out.items) add_thumbnail_paths(track, artwork_folder);
    return out;
}

}  // namespace larkspin::library::quality
