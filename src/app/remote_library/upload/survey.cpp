/*
 * Walks the unlinked local tracks one by one and puts each into one of the report's groups. The
 * public survey takes the sweep switch, leases the profile's pool and loads the rows, then hands
 * them singly to survey_one, which tests the extension, gets the digest, looks for it in the
 * mirror and only then reads the names. The cheap test thus comes before the costly one. An error
 * from any of these steps gives up the whole report, while a cancel returns what was gathered so
 * far.
 */
#include "app/remote_library/upload/survey.hpp"

#include <utility>
#include <vector>

#include "app/remote_library/import/transfer_formats.hpp"
#include "app/remote_library/profile_rows.hpp"
#include "app/remote_library/reconcile/full_hash_cache.hpp"
#include "app/remote_library/reconcile/track_links.hpp"
#include "app/remote_library/upload/upload_sweep.hpp"
#include "app/remote_library/upload/upload_switches.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote_library::upload {

namespace {

constexpr std::string_view kSurveyLogTarget = "larkspin::remote_library::upload";
constexpr std::string_view kSurveyEvent = "remote:upload-survey";
constexpr std::uint64_t kSurveyProgressEvery = 25;

constexpr std::string_view kMirroredDigestQuery = "SELECT remote_id FROM remote_track WHERE full_hash = ? LIMIT 1";
// The left join keeps a track without an artist, with a null name.
constexpr std::string_view kSurveyTitleQuery =
    "SELECT t.title AS title, ar.name AS artist_name\n               FROM track t\n               LEFT JOIN artist "
    "ar ON ar.id = t.primary_artist\n              WHERE t.id = ?";

struct MirroredTrackRow {
    std::string remote_id;
};
constexpr auto describe(wire::Tag<MirroredTrackRow>) {
    return wire::record<MirroredTrackRow>("MirroredTrackRow", wire::field("remote_id", &MirroredTrackRow::remote_id));
}

tl::expected<std::pair<std::string, std::optional<std::string>>, AppError> title_and_artist(db::Pool& pool,
                                                                                          std::int64_t id) {
    using Names = std::pair<std::string, std::optional<std::string>>;
    auto got = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<Names, DatabaseError> {
        auto stmt = conn.bound(kSurveyTitleQuery, id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // No row for the id, for example a track deleted since the list was loaded, gives an empty
        // title and no artist, not an error.
        if (!*row) return Names{};
        // By name, and forgiving: a title or an artist name that does not read
        // as text (a value of another type, bytes that are not UTF-8) is left
        // empty or null instead of ending the survey, since the track is still
        // one the server lacks; neither is shown as bytes read as text.
        auto title = db::column<std::string>(**stmt, "title");
        auto artist = db::column<std::optional<std::string>>(**stmt, "artist_name");
        return Names{title ? std::move(*title) : std::string(), artist ? std::move(*artist) : std::nullopt};
    });
    if (!got) return tl::unexpected(AppError(std::move(got.error())));
    return std::move(*got);
}

void emit_survey_progress(const framework::AppHandle* app, std::uint64_t processed, std::uint64_t total) {
    if (app) app->emit(kSurveyEvent, wire::to_json(UploadSurveyProgress{processed, total}));
}

// Sorts one track into the report; an error ends the survey.
tl::expected<void, AppError> survey_one(db::Pool& pool, const hashing::UnlinkedTrackRow& row, UploadSurvey& report) {
    // An absent extension is tested as the empty string; an unsupported file is counted here,
    // before its digest is asked for.
    const std::string extension = scanner::paths::lowercase_extension(row.file_path).value_or("");
    if (!import::is_transfer_extension(extension)) {
        ++report.unsupported;
        return {};
    }
    auto digest = hashing::cached_full_hash(pool, row.id, row.file_path, row.file_size, row.file_modified);
    if (!digest) return tl::unexpected(std::move(digest.error()));
    // The digest has two layers: an error in the outer one ends the survey, an empty inner one
    // only counts this track as unreadable.
    if (!*digest) {
        ++report.unreadable;
        return {};
    }
    auto held = first_row<MirroredTrackRow>(pool, kMirroredDigestQuery, **digest);
    if (!held) return tl::unexpected(std::move(held.error()));
    if (*held) {
        // A refused link is logged and the survey goes on; the track does not become a candidate,
        // as the mirror already knows its digest.
        if (auto linked = links::record_exact_link(pool, row.id, (*held)->remote_id, **digest); !linked)
            log::debug(kSurveyLogTarget, "upload survey: offline link refused",
                       {{"track", row.id}, {"err", linked.error().to_string()}});
        ++report.linked_offline;
        return {};
    }
    auto names = title_and_artist(pool, row.id);
    if (!names) return tl::unexpected(std::move(names.error()));
    // The values fill UploadCandidate by position, so they must follow its declaration order. The
    // digest is moved out here, after its last use.
    report.candidates.push_back(
        {row.id, std::move(names->first), std::move(names->second), row.file_size, std::move(**digest), extension});
    return {};
}

}  // namespace

tl::expected<UploadSurvey, AppError> survey(const framework::AppHandle* app, const AppState& state) {
    return survey(app, state, SweepRun::enter());
}

// This call owns run, so the switch is given back on each way out, errors included.
tl::expected<UploadSurvey, AppError> survey(const framework::AppHandle* app, const AppState& state,
                                            std::optional<SweepRun> run) {
    if (!run) return tl::unexpected(AppError::other(std::string(kSweepAlreadyRunning)));
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;
    auto rows = hashing::unlinked_local_tracks(pool);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    const std::uint64_t total = rows->size();

    UploadSurvey report;
    for (std::uint64_t i = 0; i < total; ++i) {
        // Tested between tracks, so a request made while one is being sorted takes effect before
        // the next.
        if (cancel_requested()) {
            report.cancelled = true;
            break;
        }
        // At this point i tracks are finished. With 60 tracks this sends 0, 25 and 50, and the
        // call after the loop sends 60 of 60.
        if (i % kSurveyProgressEvery == 0) emit_survey_progress(app, i, total);
        if (auto sorted = survey_one(pool, (*rows)[i], report); !sorted) return tl::unexpected(std::move(sorted.error()));
    }
    // With no tracks this is the sole event, 0 of 0.
    emit_survey_progress(app, total, total);
    return report;
}

}  // namespace larkspin::remote_library::upload
