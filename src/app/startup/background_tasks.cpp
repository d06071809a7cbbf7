#include "app/startup/background_tasks.hpp"

#include "app/podcast/episode_playback.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>

#include "app/maintenance/backup_schedule.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "app/podcast/sweep_profile.hpp"
#include "app/podcast/refresh_pass.hpp"
#include "app/podcast/refresh_schedule.hpp"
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

struct EpochTicker : std::enable_shared_from_this<EpochTicker> {
    EpochTicker(asio::io_context& io, std::weak_ptr<AppState> s) : timer(io), state(std::move(s)) {}

    void arm(Clock::time_point due) {
        timer.expires_at(due);
        timer.async_wait([self = shared_from_this(), due](const std::error_code& ec) {
            if (ec) return;
            auto held = self->state.lock();
            if (!held) return;
            held->plugin_epoch().fetch_add(1, std::memory_order_relaxed);
            // After a delay, go on from the next tick still ahead instead of firing
            // the missed ones back to back.
            auto next = due + kEpochPeriod;
            const auto now = Clock::now();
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
            self->rt.spawn_blocking([self, due] {
                auto held = self->state.lock();
                if (!held) return;
                self->saver.tick(*held);
                self->arm(due + kResumePeriod);
            });
        });
    }

    runtime::Runtime& rt;
    asio::steady_timer timer;
    std::weak_ptr<AppState> state;
    ResumePointSaver saver;
};

// The podcast schedule: the state is worked out on a blocking thread, the wait
// is a timer on a strand (so a wake and the timer never race), a due pass runs
// on a blocking thread and the schedule starts over when it ends.
struct PodcastScheduleTask : std::enable_shared_from_this<PodcastScheduleTask> {
    PodcastScheduleTask(runtime::Runtime& r, framework::AppHandle a, std::weak_ptr<AppState> s)
        : rt(r), strand(boost::asio::make_strand(r.io_context())), timer(strand), app(std::move(a)),
          state(std::move(s)) {}

    void listen() {
        std::weak_ptr<PodcastScheduleTask> weak = weak_from_this();
        const bool stored = podcast::schedule::set_wake_listener([weak] {
            if (auto self = weak.lock()) boost::asio::post(self->strand, [self] { self->on_wake(); });
        });
        woken = stored;
        look_again();
    }

    void on_wake() {
        if (waiting) {
            timer.cancel();
        } else {
            woken = true;
        }
    }

    void look_again() {
        rt.spawn_blocking([self = shared_from_this()] {
            auto held = self->state.lock();
            if (!held) return;
            const auto wait = podcast::schedule::wait_for(podcast::schedule::due_state(*held));
            boost::asio::post(self->strand, [self, wait] { self->arm(wait); });
        });
    }

    void arm(std::optional<std::chrono::milliseconds> wait) {
        if (std::exchange(woken, false)) {
            look_again();
            return;
        }
        waiting = true;
        timer.expires_after(wait.value_or(std::chrono::hours(24 * 365)));
        timer.async_wait([self = shared_from_this(), timed = wait.has_value()](const std::error_code& ec) {
            self->waiting = false;
            if (ec || !timed) {
                self->look_again();
                return;
            }
            self->rt.spawn_blocking([self] { self->maybe_run_pass(); });
        });
    }

    void maybe_run_pass() {
        auto held = state.lock();
        if (!held) return;
        if (podcast::schedule::pass_due(podcast::schedule::due_state(*held)))
            podcast::schedule::run_scheduled_pass(app, held);
        held.reset();
        boost::asio::post(strand, [self = shared_from_this()] { self->look_again(); });
    }

    runtime::Runtime& rt;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    boost::asio::steady_timer timer;
    framework::AppHandle app;
    std::weak_ptr<AppState> state;
    bool waiting = false;
    bool woken = false;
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
    if (app.events && app.state) {
        auto listener = std::make_shared<PodcastSettingListener>();
        listener->subscription = app.events->listen("profile-setting:changed", [](const framework::Event& e) {
            podcast::playback::wake_schedule_on_setting(e.payload_json);
        });
        app.state->manage(std::move(listener));
    }
    std::make_shared<PodcastScheduleTask>(runtime, app, state)->listen();
}

bool ResumePointSaver::tick(AppState& state) {
    const auto source = state.playback_position_source();
    if (!source) return false;
    const auto point = source->current();
    if (!point || point->track_id <= 0) return false;
    const std::pair pair{point->track_id, point->position_ms / 1000};
    if (last_saved_ == pair) return false;
    if (!resume_point::save(state)) return false;
    last_saved_ = pair;
    return true;
}

void plugin_epoch_ticker(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state) {
    std::make_shared<EpochTicker>(runtime.io_context(), state)->arm(Clock::now());
}

void resume_point_saver(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state) {
    std::make_shared<SaverTask>(runtime, state)->arm(Clock::now() + kResumePeriod);
}

void start_backup_schedule(const framework::AppHandle& app) {
    if (!app.state) return;
    auto signal = std::make_shared<backup::BackupSignal>();
    app.state->manage(signal);
    app.state->manage(backup::BackupSchedule::start(app, signal));
}

void save_resume_point_now(AppState& state) { (void)resume_point::save(state); }

void start_sync_socket(const framework::AppHandle& app) {
    if (app.state) app.state->manage(std::make_shared<remote::socket::SyncSocket>(app));
}

}  // namespace larkspin::background_tasks
