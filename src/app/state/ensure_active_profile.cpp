/*
 * Makes sure some profile is open by the end of start-up. It counts the profile rows, creates the
 * default profile when the count is 0, lets the resolver choose a row and activates that one. The
 * choice is written back only after activation has succeeded, so a profile that failed to open is
 * not recorded. Errors end the sequence at the step where they occur, except in that last write.
 */
#include "app/state/ensure_active_profile.hpp"

#include <string>

#include "core/base/clock.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/db/resolve_active_profile.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state {

namespace {

constexpr std::string_view kEnsureActiveProfileLogTarget = "larkspin::state";
constexpr std::string_view kCountProfiles = "SELECT COUNT(*) FROM profile";
constexpr std::string_view kInsertDefault =
    "INSERT INTO profile (name, color_id, avatar_hash, data_dir, created_at, last_used_at) "
    "VALUES (?, 'emerald', NULL, '', ?, ?)";
constexpr std::string_view kSetDataDir = "UPDATE profile SET data_dir = ? WHERE id = ?";
constexpr std::string_view kDefaultName = "Default";

// A failed prepare or step travels out of the callback as a DatabaseError and becomes an AppError
// here, so a read failure is never taken for an empty table.
tl::expected<std::int64_t, AppError> count_profiles(db::Pool& app_pool) {
    auto count = app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.prepare(kCountProfiles);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        return *row ? stmt->column_int64(0) : 0;
    });
    if (!count) return tl::unexpected(AppError(count.error()));
    return *count;
}

}  // namespace

// The row comes first because its id names the folder: id 1 gives the data_dir "profiles/1", which
// can't be known before the insert.
tl::expected<std::int64_t, AppError> create_default_profile(db::Pool& app_pool, const AppPaths& paths) {
    const auto now = clock::now_ms();
    // Two statements, not one transaction: a failing second one leaves the row
    // with an empty data_dir, which nothing reads before the next start.
    auto inserted = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        if (auto done = conn.execute(kInsertDefault, kDefaultName, now, now); !done) return tl::unexpected(done.error());
        // Must be read on the connection that did the insert, since SQLite keeps the last rowid
        // per connection; hence it is inside the same callback.
        return conn.last_insert_rowid();
    });
    if (!inserted) return tl::unexpected(AppError(inserted.error()));
    const auto id = *inserted;

    auto dir_set = app_pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kSetDataDir, "profiles/" + std::to_string(id), id);
    });
    if (!dir_set) return tl::unexpected(AppError(dir_set.error()));

    if (auto made = paths.ensure_profile_dirs(id); !made) return tl::unexpected(made.error());
    // Opened only so that a failure shows up here; the handle is closed again and the caller
    // activates the profile separately.
    auto opened = profile_db::open(paths.profile_db_path(id), paths.app_db_path());
    if (!opened) return tl::unexpected(opened.error());
    opened->close();

    log::info(kEnsureActiveProfileLogTarget, "created default profile", {{"profile_id", id}});
    return id;
}

tl::expected<void, AppError> ensure_active_profile(AppState& state) {
    auto count = count_profiles(state.app_pool());
    if (!count) return tl::unexpected(count.error());
    if (*count == 0) {
        if (auto created = create_default_profile(state.app_pool(), state.paths()); !created)
            return tl::unexpected(created.error());
    }
    auto chosen = resolve_active_profile(state.app_pool());
    if (!chosen) return tl::unexpected(chosen.error());
    // The outer level carries an error and the inner one the choice, so an empty inner value means
    // no row was found and counts as success.
    if (!*chosen) return {};
    const auto [id, named_by_setting] = **chosen;
    if (auto activated = activate_profile(state, id); !activated) return activated;
    // Profiles created later carry a newer last_used_at; unrecorded, the first one
    // created and never switched to would open at the next start instead.
    if (!named_by_setting) {
        if (auto recorded = record_last_profile(state.app_pool(), id, clock::now_ms()); !recorded)
            log::warn(kEnsureActiveProfileLogTarget, "could not record the profile opened at start-up",
                      {{"profile_id", id}, {"err", recorded.error().to_string()}});
    }
    return {};
}

}  // namespace larkspin::state
