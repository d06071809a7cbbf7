/*
 * Runs the custom smart playlist pass with bounded retries, then rebuilds covers and emits one
 * event for each id it reports as changed. The waiting and the background entry points go through
 * the same guarded path and differ in whether running folder scans are waited out first. A single
 * list of changed ids links the steps: the attempts fill it, and covers and events follow only
 * when it holds something. The two install functions put these entry points into the application's
 * managed state as hooks.
 */
#include "app/playlists/smart/refresh_schedule.hpp"

#include <exception>
#include <string>
#include <utility>

#include "app/library/libraries/playlist_touch.hpp"
#include "app/playlists/playlist_cover.hpp"
#include "app/playlists/smart/refresh_pass.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/repository/placeholders.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::playlists::smart {

namespace {

constexpr std::string_view kScheduleLogTarget = "larkspin::smart_playlists";
constexpr std::chrono::milliseconds kScanCheckInterval{500};

void pause_for(const RefreshPacing& pacing, std::chrono::milliseconds wait) {
    if (pacing.sleep) pacing.sleep(wait);
    else clock::sleep_for(wait);
}

// Runs the pass up to the attempt budget; the changed list keeps what every
// attempt reported.
void run_attempts(db::Pool& pool, std::vector<std::int64_t>& changed, const RefreshPacing& pacing) {
    // With the default pacing the waits are 50, 100 and 200 ms between four attempts. With zero
    // attempts the loop is skipped and the pass never runs.
    auto backoff = pacing.first_backoff;
    for (int attempt = 1; attempt <= pacing.attempts; ++attempt) {
        auto done = smart_playlists::custom::refresh_all(pool, changed);
        if (done) return;
        const DatabaseError& err = done.error();
        // A closed pool ends the attempts without a warning; ids collected by earlier attempts are
        // still announced by the caller.
        if (err.kind == DatabaseError::Kind::PoolClosed) return;
        // The last attempt fails this test even when busy, so it falls through to the warning
        // instead of waiting for a retry that would not come.
        if (db::is_busy_or_locked(err) && attempt < pacing.attempts) {
            pause_for(pacing, backoff);
            backoff *= 2;
            continue;
        }
        log::warn(kScheduleLogTarget, "custom smart playlist refresh failed (non-fatal)", {{"err", err.message}});
        return;
    }
}

}  // namespace

void refresh_custom_covers(const framework::AppHandle& app, db::Pool& pool,
                           const std::vector<std::int64_t>& playlist_ids) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return;
    auto active = state->active_profile();
    if (!active) return;
    auto& [leased, profile_id] = *active;
    // Playlist ids mean something only in the database they came from. After a profile switch the
    // same number could belong to another playlist, so the paths are compared before any cover is
    // touched.
    if (leased->database_path() != pool.database_path()) {
        log::info(kScheduleLogTarget, "custom smart playlist covers skipped: the profile changed under the pass");
        return;
    }
    const CoverFolders folders = cover_folders(*state, profile_id);
    for (const std::int64_t id : playlist_ids) regenerate_auto_cover(*leased, folders, id);
}

namespace {

// The refresh itself: the attempts, then the log line, the covers and the events.
void refresh_and_announce(db::Pool& pool, const framework::AppHandle* app, const RefreshPacing& pacing) {
    std::vector<std::int64_t> changed;
    run_attempts(pool, changed, pacing);
    // A pass that ended in an error can still have rewritten some playlists, so the list decides
    // here, not the outcome of the attempts.
    if (changed.empty()) return;
    log::info(kScheduleLogTarget, "custom smart playlists refreshed",
              {{"playlists", static_cast<std::uint64_t>(changed.size())}});
    if (app == nullptr) return;
    // Covers come before the events, so a listener that reloads on the event does not run ahead of
    // the rebuild.
    refresh_custom_covers(*app, pool, changed);
    for (const std::int64_t id : changed) app->emit(playlist_import::kPlaylistChangedEvent, std::to_string(id));
}

// A refresh never fails whoever asked for it, nor the thread it runs on: a
// background one has nobody to hand a failure to, and one escaping a pool
// thread would end the program. A background one first checks for running
// folder scans every half second until none runs.
void refresh_guarded(db::Pool& pool, const framework::AppHandle* app, const RefreshPacing& pacing,
                     bool after_scans) {
    // The wait is inside the try as well, so an exception from a replaced sleep is logged like one
    // from the pass.
    try {
        while (after_scans && scan::folder::scans_in_progress() != 0) pause_for(pacing, kScanCheckInterval);
        refresh_and_announce(pool, app, pacing);
    } catch (const std::exception& e) {
        log::warn(kScheduleLogTarget, "custom smart playlist refresh failed (non-fatal)", {{"err", std::string(e.what())}});
    }
}

}  // namespace

void refresh_custom_playlists(db::Pool& pool, const framework::AppHandle* app, const RefreshPacing& pacing) {
    // No wait for scans here: a caller that still counts as a running scan would wait for itself
    // without end.
    refresh_guarded(pool, app, pacing, false);
}

void spawn_custom_refresh(std::shared_ptr<db::Pool> pool, std::optional<framework::AppHandle> app,
                          RefreshPacing pacing) {
    // The job can outlive this call, so it holds its own share of the pool and its own copy of the
    // handle.
    auto job = [pool = std::move(pool), app, pacing = std::move(pacing)] {
        refresh_guarded(*pool, app ? &*app : nullptr, pacing, true);
    };
    // The handle was copied into the job, not moved, so it can still be read here.
    if (app && app->runtime) app->runtime->spawn_blocking(std::move(job));
    else job();
}

void install_scan_refresh_hooks(const framework::AppHandle& app) {
    if (!app.state) return;
    auto hooks = std::make_shared<scan::folder::LibraryChangeHooks>();
    hooks->refresh_now = [](db::Pool& pool, const framework::AppHandle* handle) {
        refresh_custom_playlists(pool, handle);
    };
    hooks->refresh_later = [](db::Pool& pool, const framework::AppHandle* handle) {
        std::optional<framework::AppHandle> copy;
        if (handle != nullptr) copy = *handle;
        // shared_from_this needs a pool already owned by a shared_ptr and throws otherwise.
        spawn_custom_refresh(pool.shared_from_this(), std::move(copy));
    };
    app.state->manage(std::move(hooks));
}

void install_removal_cover_hook(const framework::AppHandle& app) {
    if (!app.state) return;
    auto hook = std::make_shared<library::PlaylistCoverHook>();
    hook->refresh_covers = refresh_custom_covers;
    app.state->manage(std::move(hook));
}

}  // namespace larkspin::playlists::smart
