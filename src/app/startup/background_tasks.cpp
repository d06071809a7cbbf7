#include "app/startup/background_tasks.hpp"

#include <boost/asio/steady_timer.hpp>

#include <chrono>

#include "app/podcast/sweep_profile.hpp"
#include "app/state/resume_point.hpp"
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

}  // namespace

void start_podcast_download_sweep(const framework::AppHandle& app) { podcast::downloads::start_sweep(app); }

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

void start_plugin_epoch_ticker(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state) {
    std::make_shared<EpochTicker>(runtime.io_context(), state)->arm(Clock::now());
}

void start_resume_point_saver(runtime::Runtime& runtime, const std::shared_ptr<AppState>& state) {
    std::make_shared<SaverTask>(runtime, state)->arm(Clock::now() + kResumePeriod);
}

void save_resume_point_now(AppState& state) { (void)resume_point::save(state); }

}  // namespace larkspin::background_tasks
