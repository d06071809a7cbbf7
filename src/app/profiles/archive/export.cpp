/*
 * Takes an export from a profile id to a finished archive. export_profile marks the target as
 * pending, runs export_steps and logs a failure; export_steps settles the id, reads the name,
 * folds the log, reads the artwork switch and has write_to build the archive. The steps before
 * write_to leave the target alone, so an error there ends the export before any archive work
 * begins.
 */
#include "app/profiles/archive/export.hpp"

#include "app/profiles/archive/archive_writer.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/profiles/archive/checkpoint.hpp"
#include "app/storage/pending_exports.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"

namespace larkspin::profiles::archive {

namespace {

constexpr std::string_view kExportLogTarget = "larkspin::commands::profile_io::export";
constexpr std::string_view kProfileName = "SELECT name FROM profile WHERE id = ?";

tl::expected<void, AppError> export_steps(const AppState& state, std::optional<std::int64_t> requested,
                                          const std::filesystem::path& target) {
    std::int64_t profile_id = 0;
    if (requested) {
        profile_id = *requested;
    } else {
        // Without a requested id the active profile is exported; if it cannot be determined, that
        // error ends the export.
        auto active = state.active_profile_id();
        if (!active) return tl::unexpected(active.error());
        profile_id = *active;
    }
    // The lookup doubles as the existence check for a requested id: an unknown one stops here,
    // before a checkpoint is tried on its path.
    auto name = profile_name(state.app_pool(), profile_id);
    if (!name) return tl::unexpected(name.error());
    // This must come before write_to. The writer copies the database file without its "-wal", so
    // commits still in the log would be missing from the archive; a busy log therefore fails the
    // export.
    if (auto folded = checkpoint_wal(state, profile_id); !folded) return folded;
    auto include = include_metadata_artwork(state.app_pool());
    if (!include) return tl::unexpected(include.error());

    const AppPaths& paths = state.paths();
    ArchiveSources sources{paths.profile_dir(profile_id), paths.profile_db_path(profile_id),
                           paths.profile_artwork_dir(profile_id), std::nullopt};
    // While this stays empty the writer skips the shared metadata artwork.
    if (*include) sources.metadata_artwork_dir = paths.metadata_artwork_dir();
    const ArchiveManifest manifest = manifest_for(std::move(*name), profile_id, clock::now_ms());
    // The archive is written as a blocking task; one that throws did not complete.
    auto written = base::run_blocking_task([&] { return write_to(target, sources, manifest); });
    // There are two layers of failure: the outer one means the task threw, the inner one, returned
    // below, is the archive's own error.
    if (!written) return tl::unexpected(AppError::other("export task join: " + written.error()));
    return *written;
}

}  // namespace

tl::expected<bool, AppError> include_metadata_artwork(db::Pool& app_pool) {
    const auto& row = preferences::setting::backup_include_metadata_artwork;
    auto value = preferences::stored_text_written_in(app_pool, row);
    // A failed read stops the export instead of falling back to the default, which would hide the
    // error behind a guess at the user's choice.
    if (!value) return tl::unexpected(AppError(value.error()));
    return preferences::switch_of(row, *value);
}

tl::expected<std::string, AppError> profile_name(db::Pool& app_pool, std::int64_t profile_id) {
    // Read by column name: a name stored as another type fails the export
    // instead of being written into the manifest as the text of its bytes.
    auto name = app_pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kProfileName, profile_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            // No row is a successful read with an empty optional, kept apart from a database error
            // so that the code below can answer it with ProfileNotFound.
            if (!*row) return std::optional<std::string>{};
            return db::column<std::string>(**stmt, "name");
        });
    if (!name) return tl::unexpected(AppError(name.error()));
    if (!*name) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    return std::move(**name);
}

tl::expected<void, AppError> export_profile(const AppState& state, std::optional<std::int64_t> profile_id,
                                            const std::filesystem::path& target) {
    // Until the archive is in place or its partial gone, the next start must be
    // able to find the partial should this process be killed.
    const storage::PendingExport pending(state.paths().data_root(), target);
    auto done = export_steps(state, profile_id, target);
    if (!done) log::warn(kExportLogTarget, "profile export failed", {{"error", done.error().debug()}});
    return done;
}

}  // namespace larkspin::profiles::archive
