/*
 * Empties a profile database's write-ahead log into the main file, because the export copies the
 * main file alone. checkpoint_wal picks the connection, from the profile's open pool or freshly
 * opened, and both ways end in checkpoint_on, which turns the engine's answer into success or an
 * error.
 */
#include "app/profiles/archive/checkpoint.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/state/app_state.hpp"
#include "core/db/checkpoint.hpp"

namespace larkspin::profiles::archive {

namespace {

namespace fs = std::filesystem;

tl::expected<void, AppError> checkpoint_on(db::SqliteConnection& conn) {
    auto answer = db::checkpoint_truncate(conn);
    if (!answer) return tl::unexpected(AppError(answer.error()));
    return check_checkpoint_busy(answer->busy);
}

// A profile that is not open here: no other connection of the process holds its
// file, so a connection of its own sees the whole log.
tl::expected<void, AppError> checkpoint_closed(const fs::path& database) {
    fs::path wal = database;
    wal += "-wal";
    std::error_code ec;
    (void)fs::status(wal, ec);
    // A status error counts as no log to fold, and the database is then not opened at all.
    if (ec) return {};
    auto conn = db::SqliteConnection::open_existing(database);
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return checkpoint_on(**conn);
}

}  // namespace

tl::expected<void, AppError> check_checkpoint_busy(std::int64_t busy) {
    if (busy == 0) return {};
    return tl::unexpected(AppError::other(std::string(kCheckpointBusyText)));
}

tl::expected<void, AppError> checkpoint_wal(const AppState& state, std::int64_t profile_id) {
    auto open = state.profile_pool_for(profile_id);
    if (open) {
        auto conn = open->first->acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        return checkpoint_on(**conn);
    }
    const AppError& refused = open.error();
    // These two refusals mean that no pool serves this profile, so its file may be opened
    // separately. Another error says nothing of the kind and is passed on.
    if (!refused.as<AppError::NoActiveProfile>() && !refused.as<AppError::ProfileChanged>())
        return tl::unexpected(refused);
    return checkpoint_closed(state.paths().profile_db_path(profile_id));
}

}  // namespace larkspin::profiles::archive
