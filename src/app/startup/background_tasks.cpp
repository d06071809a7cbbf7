/*
 * Starts the tasks that run beside the application. The epoch ticker and the resume saver are
 * objects kept alive by the shared pointer in their pending handler: a handler that arms the next
 * wait carries the object on, and one that returns early lets it go. Both hold AppState weakly and
 * end at the first tick that finds it gone. The other starters pass the AppHandle to the modules
 * that do the work; objects that must outlive the starting call are put into the managed state
 * first.
 */
#include "app/startup/background_tasks.hpp"

#include "app/podcast/episode_playback.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>

#include "app/maintenance/backup_schedule.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "app/podcast/sweep_profile.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/podcast/schedule_task.hpp"
#include "app/remote/sync_socket.hpp"
#include "app/state/resume_point.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/event_bus.hpp"
#include "platform/framework/managed_state.hpp"
#include "app/state/app_state.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::background_tasks {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr auto kEpochPeriod = std::chrono::milliseconds(10);
constexpr auto kResumePeriod = std::chrono::seconds(10);

// Must be owned by a shared_ptr before arm is called, since shared_from_this throws otherwise.
struct EpochTicker : std::enable_shared_from_this<EpochTicker> {
    EpochTicker(asio::io_context& io, std::weak_ptr<AppState> s) : timer(io), state(std::move(s)) {}

    void arm(Clock::time_point due) {
        timer.expires_at(due);
        timer.async_wait([self = shared_from_this(), due](const std::error_code& ec) {
            if (ec) return;
            auto held = self->state.lock();
            if (!held) return;
            // Relaxed order makes the count itself atomic but orders no other memory, so a reader
            // cannot conclude from a new epoch that other writes are visible.
            held->plugin_epoch().fetch_add(1, std::memory_order_relaxed);
            // After a delay, go on from the next tick still ahead instead of firing
            // the missed ones back to back.
            auto next = due + kEpochPeriod;
            const auto now = Clock::now();
            // Keeps to the grid of `due`. With due at 100 ms and now at 137 ms, next starts as 110
            // and grows by (27 / 10 + 1) × 10 = 30 to 140. The + 1 also moves a tick that falls
            // exactly on now to the following one.
            if (next <= now) next += ((now - next) / kEpochPeriod + 1) * kEpochPeriod;
            self->arm(next);
        });
    }

    asio::steady_timer timer;
    std::weak_ptr<AppState> state;
};

struct SaverTask : std::enable_shared_from_this<SaverTask> {
    SaverTask(runtime::Runtime& r, std::weak_ptr<AppState> s) : rt(r), timer(r.io_context()), state(std::move(s)) {}

    // Ticks keep a fixed schedule: a late one is made up at once.
    void arm(Clock::time_point due) {
        timer.expires_at(due);
        timer.async_wait([self = shared_from_this(), due](const std::error_code& ec) {
            if (ec) return;
            // The write may block, so it leaves the timer's thread. The next wait is armed only
            // after the tick has ended, which keeps ticks of one saver from overlapping and lets
            // `saver` and `timer` do without a lock.
            self->rt.spawn_blocking([self, due] {
                auto held = self->state.lock();
                if (!held) return;
                self->saver.tick(*held);
                // Counted from `due`, not from now: if the tick due at 20 s ends at 33 s, the next
                // is due at 30 s and fires at once.
                self->arm(due + kResumePeriod);
            });
        });
    }

    // Held by reference, so the runtime must outlive the task.
    runtime::Runtime& rt;
    asio::steady_timer timer;
    std::weak_ptr<AppState> state;
    ResumePointSaver saver;
};

}  // namespace

void start_podcast_download_sweep(const framework::AppHandle& app) { podcast::downloads::start_sweep(app); }
// Keeps the schedule's listener of the podcast switch for the life of the process.
struct PodcastSettingListener {
    framework::Subscription subscription;
};

void wake_podcast_schedule_for_restored_profile(const AppState& state) {
    if (state.active_profile_id()) podcast::schedule::wake();
}

void start_podcast_schedule(runtime::Runtime& runtime, const framework::AppHandle& app,
                            const std::shared_ptr<AppState>& state) {
    // Without an event bus or managed state only the listener is left out; the schedule below
    // starts all the same.
    if (app.events && app.state) {
        auto listener = std::make_shared<PodcastSettingListener>();
        listener->subscription = app.events->listen("profile-setting:changed", [](const framework::Event& e) {
            podcast::playback::wake_schedule_on_setting(e.payload_json);
        });
        // The listener is in place before run_schedule is called, so a change of the setting
        // during its start is heard too.
        app.state->manage(std::move(listener));
    }
    podcast::schedule::run_schedule(runtime, app, state);
}

bool ResumePointSaver::tick(AppState& state) {
    const auto source = state.playback_position_source();
    if (!source) return false;
    const auto point = source->current();
    // A track id of 0 or less counts as nothing to resume, and the last saved point stays as it
    // is.
    if (!point || point->track_id <= 0) return false;
    // Whole seconds keep a paused track from being written again: 61 200 ms and 61 900 ms both
    // give 61. A seek backwards changes the pair too, and so is saved.
    const std::pair pair{point->track_id, point->position_ms / 1000};
    if (last_saved_ == pair) return false;
    // last_saved_ changes only after a successful save, so a failed one is tried again at the next
    // tick even if the position has not moved.
    if (!resume_point::save(state)) return false;
    last_saved_ = pair;
    return true;
}

void plugin_epoch_ticker(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state) {
    // The temporary pointer ends with this statement; from then on the handler's own copy keeps
    // the ticker alive. The first tick is due at once.
    std::make_shared<EpochTicker>(runtime.io_context(), state)->arm(Clock::now());
}

void resume_point_saver(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state) {
    std::make_shared<SaverTask>(runtime, state)->arm(Clock::now() + kResumePeriod);
}

void start_backup_schedule(const framework::AppHandle& app) {
    if (!app.state) return;
    auto signal = std::make_shared<backup::BackupSignal>();
    // The managed state gets a copy of the pointer before the loop takes the original, so both
    // refer to the same signal.
    app.state->manage(signal);
    backup::run_loop(app, std::move(signal));
}

// Goes past ResumePointSaver and its last_saved_, so an unchanged position is written as well.
void save_resume_point_now(AppState& state) { (void)resume_point::save(state); }

void start_sync_socket(const framework::AppHandle& app) { remote::socket::run(app); }

}  // namespace larkspin::background_tasks
