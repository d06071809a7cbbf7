/*
 * Sets up and tears down the state the commands share. Both factories end in the one private
 * constructor, which creates the workers and leaves the profile slot empty; a profile is installed
 * later by other code. The playback position source is swapped at run time, under its own mutex.
 */
#include "app/state/app_state.hpp"

#include "app/db/app_db_open.hpp"
#include "app/preferences/offline.hpp"
#include "core/artwork/thumbnail_workers.hpp"
#include "core/db/pool.hpp"

namespace larkspin {

namespace {
constexpr std::string_view kDlnaWorker = "dlna-worker";
constexpr std::string_view kMpdWorker = "mpd-worker";
}  // namespace

AppState::AppState(AppPaths paths, std::optional<storage::root::CacheRootFallback> fallback,
                   std::shared_ptr<db::Pool> app_pool, std::shared_ptr<std::atomic<std::uint64_t>> plugin_epoch)
    : paths_(std::move(paths)),
      cache_root_fallback_(std::move(fallback)),
      app_pool_(std::move(app_pool)),
      dlna_worker_(std::make_unique<state::WorkerThread>(std::string(kDlnaWorker))),
      mpd_worker_(std::make_unique<state::WorkerThread>(std::string(kMpdWorker))),
      thumbnail_workers_(std::make_unique<thumbnails::ThumbnailWorkers>()),
      plugin_epoch_(plugin_epoch ? std::move(plugin_epoch) : std::make_shared<std::atomic<std::uint64_t>>(0)) {}

// The thumbnail workers stop first: their running jobs write into the
// profile's artwork folder. Then the slot: its pool closes while the application pool it
// attaches is still open.
AppState::~AppState() {
    // The remaining members go after this body in reverse order of declaration, so the slot ends
    // before the two worker threads, and the state's hold on the application pool is released
    // after both.
    thumbnail_workers_.reset();
    profile_slot_.reset();
}

std::shared_ptr<AppState> AppState::assemble(AppPaths paths, std::optional<storage::root::CacheRootFallback> fallback,
                                             std::shared_ptr<db::Pool> app_pool,
                                             std::shared_ptr<std::atomic<std::uint64_t>> plugin_epoch) {
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    return std::shared_ptr<AppState>(
        new AppState(std::move(paths), std::move(fallback), std::move(app_pool), std::move(plugin_epoch)));
}

tl::expected<std::shared_ptr<AppState>, AppError> AppState::build(AppPaths paths) {
    if (auto made = paths.ensure_base_dirs(); !made) return tl::unexpected(made.error());
    auto pool = app_db::open(paths.app_db_path());
    if (!pool) return tl::unexpected(pool.error());
    // The flag is loaded before the state exists, so no holder of the state sees the offline
    // setting unread.
    offline::load_from_settings(**pool);
    return assemble(std::move(paths), std::nullopt, std::move(*pool));
}

std::shared_ptr<const state::PlaybackPositionSource> AppState::playback_position_source() const {
    // The lock covers just the copy of the pointer; the caller's copy keeps the source alive even
    // if another is registered meanwhile.
    std::lock_guard lock(position_source_mutex_);
    return position_source_;
}

void AppState::set_playback_position_source(std::shared_ptr<const state::PlaybackPositionSource> source) {
    std::lock_guard lock(position_source_mutex_);
    position_source_ = std::move(source);
}

}  // namespace larkspin
