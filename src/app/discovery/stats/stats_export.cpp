/*
 * Gathers one period's statistics from the active profile, turns them into indented JSON and
 * passes the text to a file writer. The figures are complete before the writer is called, so a
 * failed query never touches the target. The writer is a parameter of the last step, and the
 * export supplies the atomic file write for it.
 */
#include "app/discovery/stats/stats_export.hpp"

#include "core/text/date_time.hpp"

#include <ctime>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "app/state/app_state.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/pretty_json.hpp"

namespace larkspin::discovery::stats {

namespace {

// Fills the document's figures in the order the statistics screen reads them;
// the first failure ends the export before anything is written.
tl::expected<void, AppError> gather_figures(StatsExport& doc, db::Pool& pool, const std::filesystem::path& artwork,
                                            const std::filesystem::path& metadata_artwork) {
    // Views the document's own string, so the caller must set doc.range first and nothing here may
    // reassign it.
    const std::string_view range = doc.range;
    auto overview = load_overview(pool, range);
    if (!overview) return tl::unexpected(std::move(overview.error()));
    doc.overview = *overview;
    auto tracks = load_top_tracks(pool, artwork, range, kExportRankingLimit);
    if (!tracks) return tl::unexpected(std::move(tracks.error()));
    doc.top_tracks = std::move(*tracks);
    auto artists = load_top_artists(pool, artwork, metadata_artwork, range, kExportRankingLimit);
    if (!artists) return tl::unexpected(std::move(artists.error()));
    doc.top_artists = std::move(*artists);
    auto albums = load_top_albums(pool, artwork, range, kExportRankingLimit);
    if (!albums) return tl::unexpected(std::move(albums.error()));
    doc.top_albums = std::move(*albums);
    auto genres = load_top_genres(pool, range, kExportRankingLimit);
    if (!genres) return tl::unexpected(std::move(genres.error()));
    doc.top_genres = std::move(*genres);
    auto days = load_listening_by_day(pool, range);
    if (!days) return tl::unexpected(std::move(days.error()));
    doc.listening_by_day = std::move(*days);
    auto hours = load_listening_by_hour(pool, range);
    if (!hours) return tl::unexpected(std::move(hours.error()));
    // Copies the fixed array whole, zero entries included, because a reader of the document tells
    // the hour only by its position in the list.
    doc.listening_by_hour.assign(hours->begin(), hours->end());
    return {};
}

}  // namespace

tl::expected<void, AppError> write_stats_file(const std::filesystem::path& target, std::string_view text,
                                              const StatsFileWriter& write) {
    // Views the text's bytes without a copy. The task also borrows target and write by reference,
    // so it must have ended before this function returns.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    auto task = base::run_blocking_task([&] { return write(target, bytes); });
    // Two results are nested: the outer one tells whether the task completed, the inner one
    // whether the write succeeded. The outer must be tested first, as there is no inner result to
    // read when it failed.
    if (!task) return tl::unexpected(AppError::other("stats write task: " + task.error()));
    if (!*task) return tl::unexpected(AppError::other("stats file write: " + task->error().message));
    return {};
}

tl::expected<void, AppError> export_stats_json(const AppState& state, std::string_view range,
                                               const std::filesystem::path& target) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Both names refer into `active`, which has to stay alive while the pool is used. The id
    // selects the artwork folder of the same profile the figures come from.
    auto& [leased, profile_id] = *active;
    StatsExport doc;
    doc.range = std::string(range);
    if (auto gathered = gather_figures(doc, *leased, state.paths().profile_artwork_dir(profile_id),
                                       state.paths().metadata_artwork_dir());
        !gathered)
        return tl::unexpected(std::move(gathered.error()));
    // Stamped after the queries, so the time is when the figures were complete, not when the
    // export began.
    doc.exported_at = text::utc_rfc3339(clock::now_ms());
    const std::string text = wire::pretty_json(wire::to_json(doc));
    return write_stats_file(target, text, atomic_write::write_file);
}

}  // namespace larkspin::discovery::stats
