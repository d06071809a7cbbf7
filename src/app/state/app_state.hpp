#pragma once
// The application state shared by the commands: the folder layout, the
// application pool on "app.db", the active-profile slot, the locks that order
// profile-level work, the DLNA and MPD worker threads and the thumbnail workers. Built once by the setup
// step (state::app_state_init) and registered as managed state; commands receive
// it as `state`.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <tl/expected.hpp>

#include "app/storage/root.hpp"
#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/state/playback_position.hpp"
#include "app/state/profile_slot.hpp"
#include "app/state/worker_thread.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::thumbnails {
class ThumbnailWorkers;
}

namespace larkspin {

// Shared by reference count; every member is safe to reach from any thread (the
// database through its pool, the slot through its lock, the rest as noted).
class AppState {
public:
    // A state without an active profile: creates the base folders, opens "app.db"
    // (schema checks, backup and migrations) and loads the offline flag from it.
    // The cache root stays the data root. Blocking.
    static tl::expected<std::shared_ptr<AppState>, AppError> build(AppPaths paths);

    // Wraps an opened application pool; the start-up initialisation uses it after
    // fixing the layout in effect. Starts the two worker threads.
    // `plugin_epoch` is the time base the plug-in runtime was built over (a new one
    // when none is given).
    static std::shared_ptr<AppState> assemble(AppPaths paths, std::optional<storage::root::CacheRootFallback> fallback,
                                              std::shared_ptr<db::Pool> app_pool,
                                              std::shared_ptr<std::atomic<std::uint64_t>> plugin_epoch = nullptr);

    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The layout in effect until the process ends (the cache root chosen at start).
    const AppPaths& paths() const { return paths_; }
    // Set only when a configured cache root was refused at start-up.
    const std::optional<storage::root::CacheRootFallback>& cache_root_fallback() const { return cache_root_fallback_; }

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
    // The handle the core repositories are made over: the active profile's pool
    // with its lease, refused as profile_pool_for; the profile id is not kept.
    tl::expected<LeasedPool, AppError> profile_repo(std::optional<std::int64_t> expected) const {
        auto active = profile_pool_for(expected);
        if (!active) return tl::unexpected(std::move(active.error()));
        return std::move(active->first);
    }

    // Held for the whole of a profile-level operation (switch, deactivation,
    // deletion, picture change, application reset) so that no two interleave. Taken
    // before cache_location_lock when both are needed. Blocking-pool bodies only.
    std::mutex& profile_switch_lock() const { return profile_switch_lock_; }
    // Held by the cache moves and by the removal of a deleted profile's folders.
    std::mutex& cache_location_lock() const { return cache_location_lock_; }

    // The DLNA and MPD worker threads; they live as long as the state.
    state::WorkerThread& dlna_worker() const { return *dlna_worker_; }
    state::WorkerThread& mpd_worker() const { return *mpd_worker_; }

    // The plug-in runtime's time base: advanced every 10 ms by the epoch ticker.
    std::atomic<std::uint64_t>& plugin_epoch() const { return *plugin_epoch_; }

    // The engine's playback position, for the resume point; none until an engine
    // registers one.
    std::shared_ptr<const state::PlaybackPositionSource> playback_position_source() const;
    void set_playback_position_source(std::shared_ptr<const state::PlaybackPositionSource> source);

private:
    AppState(AppPaths paths, std::optional<storage::root::CacheRootFallback> fallback,
             std::shared_ptr<db::Pool> app_pool, std::shared_ptr<std::atomic<std::uint64_t>> plugin_epoch);

    AppPaths paths_;
    std::optional<storage::root::CacheRootFallback> cache_root_fallback_;
    mutable std::mutex cache_location_lock_;
    std::shared_ptr<db::Pool> app_pool_;
    std::unique_ptr<ProfileSlot> profile_slot_ = std::make_unique<ProfileSlot>();
    std::unique_ptr<state::WorkerThread> dlna_worker_;
    std::unique_ptr<state::WorkerThread> mpd_worker_;
    // The process's thumbnail workers: thumbnails::spawn_thumbnail_job reaches
    // them while they live; when the state ends they drop their queue and cut
    // the running job short (a later pass makes what they left out).
    std::unique_ptr<thumbnails::ThumbnailWorkers> thumbnail_workers_;
    mutable std::mutex profile_switch_lock_;
    std::shared_ptr<std::atomic<std::uint64_t>> plugin_epoch_;
    mutable std::mutex position_source_mutex_;
    std::shared_ptr<const state::PlaybackPositionSource> position_source_;
};

}  // namespace larkspin
