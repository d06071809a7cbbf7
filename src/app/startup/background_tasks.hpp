#pragma once
// Start-up tasks that run until the process ends: the plug-in epoch ticker
// (every 10 ms) and the resume-point saver (every 10 s, writing only when the
// track or the whole second of its position changed). Both run on the shared
// runtime's timers; the saver's database write goes to the blocking pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::runtime {
class Runtime;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::background_tasks {

// The saver's memory between ticks; one per saver. Used from one task at a time.
class ResumePointSaver {
public:
    // One check: writes the resume point when the (track, whole second) pair
    // differs from the last one written. True when it wrote. Blocking.
    bool tick(AppState& state);

private:
    std::optional<std::pair<std::int64_t, std::int64_t>> last_saved_;
};

// Starts the ticker that advances the state's plug-in epoch every 10 ms; missed
// ticks are skipped. It holds the state weakly and ends with the runtime.
void plugin_epoch_ticker(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state);

// Starts the saver; its first check comes 10 s after the start.
void resume_point_saver(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state);

// Cleans the active profile's podcast download folder once library scans let
// it (what an interrupted run left); the profile switch sweeps again.
void start_podcast_download_sweep(const framework::AppHandle& app);
// The profile that start-up restored became active before the schedule
// listens: that activation wakes the schedule like any later switch does. Does
// nothing when no profile is active. Any thread; never blocks.
void wake_podcast_schedule_for_restored_profile(const AppState& state);
// Listens for the podcast switch, then starts the podcast refresh schedule
// (podcast::schedule::run_schedule).
void start_podcast_schedule(runtime::Runtime& runtime, const framework::AppHandle& app,
                            const std::shared_ptr<AppState>& state);

// Starts the live sync socket of the companion server, a task on the shared
// runtime that ends with the runtime (remote::socket::run).
void start_sync_socket(const framework::AppHandle& app);

// Makes the process's one BackupSignal, keeps it in the managed state (where
// set_backup_config finds it) and starts the backup schedule on it, a task on
// the shared runtime that ends with the runtime (backup::run_loop).
void start_backup_schedule(const framework::AppHandle& app);

// The exit path's final write of the resume point, whatever was saved before.
// Never waits for a profile switch; a failure is logged. Blocking.
void save_resume_point_now(AppState& state);

}  // namespace larkspin::background_tasks
