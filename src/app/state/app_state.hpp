#pragma once
// The application state shared by the commands: the folder layout, the
// application pool on "app.db" and the active-profile slot. Built once by the setup step
// and registered as managed state; commands receive it as `state`.
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>

#include <tl/expected.hpp>

#include "app/error.hpp"
#include "app/paths.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin {

// Shared by reference count; every member is safe to reach from any thread (the
// database through its pool, the slot through its shared mutex).
class AppState {
public:
    // Creates the base folders, opens "app.db" (schema checks, backup and
    // migrations) and loads the offline flag from it. Blocking.
    static tl::expected<std::shared_ptr<AppState>, AppError> build(AppPaths paths);

    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const AppPaths& paths() const { return paths_; }
    // The application pool: at most 4 connections, held until the process ends.
    db::Pool& app_pool() const { return *app_pool_; }
    const std::shared_ptr<db::Pool>& app_pool_handle() const { return app_pool_; }

    // The id of the profile whose database is open; none while no profile is.
    // Waits while a profile switch holds the slot.
    std::optional<std::int64_t> active_profile_id() const;

private:
    AppState(AppPaths paths, std::shared_ptr<db::Pool> app_pool);

    AppPaths paths_;
    std::shared_ptr<db::Pool> app_pool_;
    mutable std::shared_mutex active_profile_mutex_;
    std::optional<std::int64_t> active_profile_;
};

}  // namespace larkspin
