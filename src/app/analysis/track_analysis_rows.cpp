/*
 * Analyses one track on request and reads its stored row back, and also reads and writes the
 * auto-analysis switch. analyze_one_track looks up the path, resolves it to a local file, measures
 * it, upserts the row and then reads that row again for its answer. Each database step borrows its
 * own connection through the pool, so none is held during the measuring. Database errors are
 * turned into AppError at the public functions.
 */
#include "app/analysis/track_analysis_rows.hpp"

#include <exception>
#include <string>

#include "app/analysis/storage.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/preferences/setting_read.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::analysis {

namespace {

constexpr std::string_view kAutoAnalyzeKey = preferences::setting::auto_analyze.key;
// The switch changes the value alone: a row written earlier keeps its own type.
constexpr std::string_view kWriteSettingSql =
    "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'bool', ?) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kTrackPathSql = "SELECT file_path FROM track WHERE id = ?";

// Computes `fake` in the query. The limit is the lower of 21000 Hz and 1000 Hz below half the
// sample rate: at 44100 Hz that is min(21000, 21050) = 21000, at 32000 Hz it is 15000. A lossless
// track with a cut-off at or below the limit is marked. The IS NOT NULL tests make the result 0
// instead of NULL when the codec, cut-off or sample rate is missing.
std::string read_back_sql() {
    return "SELECT ta.track_id, ta.bpm, ta.bpm_confidence, ta.energy, ta.musical_key, ta.key_confidence, "
           "ta.loudness_lufs, ta.replay_gain_db, ta.peak, ta.cutoff_hz, ta.bandwidth_version, (" +
           std::string(kLosslessCondition) +
           " AND ta.cutoff_hz IS NOT NULL AND t.sample_rate IS NOT NULL AND "
           "ta.cutoff_hz <= MIN(21000, t.sample_rate / 2.0 - 1000)) AS fake, ta.analyzed_at "
           "FROM track_analysis ta JOIN track t ON t.id = ta.track_id WHERE ta.track_id = ?";
}

// Keeps a missing track apart from a missing path: no row gives an empty optional, while a NULL
// path gives an empty string.
tl::expected<std::optional<std::string>, DatabaseError> track_path(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kTrackPathSql, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            return std::optional<std::string>((*stmt)->column_text(0).value_or(std::string()));
        });
}

std::string track_text(std::int64_t track_id, std::string_view tail) {
    return "track " + std::to_string(track_id) + std::string(tail);
}

// Two kinds of failure come back here: the outer one when the blocking task itself broke down, the
// inner one when the analysis ran and reported an error. Both become an AppError, but only the
// first gets a prefix.
tl::expected<AnalysisResult, AppError> analyse_now(const AnalysisTools& tools, const std::filesystem::path& path) {
    auto analysed = base::run_blocking_task([&] { return tools.analyze(path); });
    if (!analysed) return tl::unexpected(AppError::other("analysis task panicked: " + analysed.error()));
    auto& result = *analysed;
    if (!result) return tl::unexpected(AppError::other(std::move(result.error())));
    return std::move(*result);
}

}  // namespace

bool read_auto_analyze(db::Pool& pool) {
    return preferences::read_switch(pool, preferences::setting::auto_analyze);
}

tl::expected<void, AppError> write_auto_analyze(db::Pool& pool, bool enable) {
    // The value is stored as text, and read_auto_analyze counts nothing but "true" as on, so the
    // spelling here must stay in step with it.
    const std::string_view value = enable ? "true" : "false";
    auto written = pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(kWriteSettingSql, kAutoAnalyzeKey, value, clock::now_ms()); });
    if (!written) return tl::unexpected(AppError(std::move(written.error())));
    return {};
}

tl::expected<std::optional<TrackAnalysisRow>, AppError> read_track_analysis(db::Pool& pool, std::int64_t track_id) {
    auto row = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<TrackAnalysisRow>, DatabaseError> {
            // The join means that a track without an analysis row and an analysis row without its
            // track both give no result.
            auto stmt = conn.prepare(read_back_sql());
            if (!stmt) return tl::unexpected(stmt.error());
            if (auto bound = stmt->bind_all(track_id); !bound) return tl::unexpected(bound.error());
            auto stepped = stmt->step();
            if (!stepped) return tl::unexpected(stepped.error());
            if (!*stepped) return std::optional<TrackAnalysisRow>{};
            auto read = db::read_row<TrackAnalysisRow>(*stmt);
            if (!read) return tl::unexpected(read.error());
            return std::optional<TrackAnalysisRow>(std::move(*read));
        });
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    return std::move(*row);
}

tl::expected<TrackAnalysis, AppError> analyze_one_track(db::Pool& pool, std::int64_t track_id,
                                                           const AnalysisTools& tools) {
    auto path = track_path(pool, track_id);
    if (!path) return tl::unexpected(AppError(std::move(path.error())));
    // An unknown id fails here, before any file is looked up or measured.
    if (!*path) return tl::unexpected(AppError::other(track_text(track_id, " not found")));
    const auto local = netlib::local_path_for(**path, tools.cached_file);
    // A network-library file without a cached copy ends with its own error; nothing is fetched for
    // it here.
    if (!local) return tl::unexpected(netlib::network_track_not_cached_error());
    auto result = analyse_now(tools, *local);
    if (!result) return tl::unexpected(std::move(result.error()));
    // Taken after the measuring, so the stored time is when the result arrived and not when the
    // request was made.
    const std::int64_t analyzed_at = clock::now_ms();
    auto stored = pool.with_connection([&](db::SqliteConnection& conn) {
        return insert_analysis_row(conn, track_id, *result, analyzed_at);
    });
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    // The answer comes from the database and not from `result`, because `fake` also depends on the
    // track's codec and sample rate.
    auto row = read_track_analysis(pool, track_id);
    if (!row) return tl::unexpected(std::move(row.error()));
    // The write and this read are separate uses of the pool, so the row can be gone in between,
    // for instance when the track was removed.
    if (!*row) return tl::unexpected(AppError::other(track_text(track_id, " lost its analysis row")));
    return TrackAnalysis::from_row(std::move(**row));
}

}  // namespace larkspin::analysis
