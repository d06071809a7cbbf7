#pragma once
// The application state shared by the commands: the folder layout, the
// application database and the active-profile slot. Built once by the setup step
// and registered as managed state; commands receive it as `state`.
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>

#include <tl/expected.hpp>

#include "app/error.hpp"
#include "app/paths.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin {

// Shared by reference count; every member is safe to reach from any thread (the
// database through its lock, the slot through its shared mutex).
class AppState {
public:
    // Creates the base folders, opens "app.db" (creating the settings table while
    // the real migrations are not there yet) and loads the offline flag from it.
    // Blocking.
    static tl::expected<std::shared_ptr<AppState>, AppError> build(AppPaths paths);

    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const AppPaths& paths() const { return paths_; }
    db::SqliteConnection& app_db() const { return *app_db_; }

    // The id of the profile whose database is open; none while no profile is.
    // Waits while a profile switch holds the slot.
    std::optional<std::int64_t> active_profile_id() const;

private:
    AppState(AppPaths paths, std::unique_ptr<db::SqliteConnection> app_db);

    AppPaths paths_;
    std::unique_ptr<db::SqliteConnection> app_db_;
    mutable std::shared_mutex active_profile_mutex_;
    std::optional<std::int64_t> active_profile_;
};

namespace app_db {

// Creates the application settings table if it is missing. A stand-in until the
// application database's migrations exist; they replace this.
tl::expected<void, AppError> create_settings_table_until_migrations(db::SqliteConnection& conn);

}  // namespace app_db

}  // namespace larkspin
