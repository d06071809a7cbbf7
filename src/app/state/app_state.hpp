#pragma once
// The application state shared by the commands: the folder layout, the
// application pool on "app.db" and the active-profile slot. Built once by the setup step
// and registered as managed state; commands receive it as `state`.
#include <cstdint>
#include <memory>
#include <optional>

#include <tl/expected.hpp>

#include "app/error.hpp"
#include "app/paths.hpp"
#include "app/state/profile_slot.hpp"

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

    // The active-profile slot and its accessors (see profile_slot.hpp).
    ProfileSlot& profile_slot() const { return *profile_slot_; }
    tl::expected<LeasedPool, AppError> profile_pool() const { return profile_slot_->profile_pool(); }
    tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> active_profile() const {
        return profile_slot_->active_profile();
    }
    tl::expected<std::int64_t, AppError> active_profile_id() const { return profile_slot_->active_profile_id(); }
    tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> profile_pool_for(
        std::optional<std::int64_t> expected) const {
        return profile_slot_->profile_pool_expecting(expected);
    }

private:
    AppState(AppPaths paths, std::shared_ptr<db::Pool> app_pool);

    AppPaths paths_;
    std::shared_ptr<db::Pool> app_pool_;
    std::unique_ptr<ProfileSlot> profile_slot_ = std::make_unique<ProfileSlot>();
};

}  // namespace larkspin
