#include "app/podcast/schedule_task.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <optional>

#include "app/podcast/refresh_pass.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/program_timer.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::podcast::schedule {
namespace {

// The podcast schedule: the state is worked out on a blocking thread, the wait
// is a timer on a strand (so a wake and the timer never race), a due pass runs
// on a blocking thread and the schedule starts over when it ends.
struct PodcastScheduleTask : std::enable_shared_from_this<PodcastScheduleTask> {
    PodcastScheduleTask(runtime::Runtime& r, framework::AppHandle a, std::weak_ptr<AppState> s)
        : rt(r), strand(boost::asio::make_strand(r.io_context())), timer(strand), app(std::move(a)),
          state(std::move(s)) {}

    void listen() {
        std::weak_ptr<PodcastScheduleTask> weak = weak_from_this();
        const bool stored = set_wake_listener([weak] {
            if (auto self = weak.lock()) boost::asio::post(self->strand, [self] { self->on_wake(); });
        });
        // The stored wake goes through the strand like any other: a wake that
        // arrives meanwhile is then never overwritten from this thread.
        if (stored) boost::asio::post(strand, [self = shared_from_this()] { self->on_wake(); });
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
            const auto due = due_state(*held);
            const auto wait = wait_for(due);
            // Only the wait for the next pass may end in one; the wait after
            // unreadable settings ends in a fresh look at the state.
            const bool pass_may_follow =
                due.kind == ScheduleState::Kind::Never || due.kind == ScheduleState::Kind::Elapsed;
            boost::asio::post(self->strand, [self, wait, pass_may_follow] { self->arm(wait, pass_may_follow); });
        });
    }

    void arm(std::optional<std::chrono::milliseconds> wait, bool pass_may_follow) {
        if (std::exchange(woken, false)) {
            look_again();
            return;
        }
        waiting = true;
        timer.expires_after(wait.value_or(std::chrono::hours(24 * 365)));
        // A state a pass may follow always has a wait of its own.
        timer.async_wait([self = shared_from_this(), pass_may_follow](const std::error_code& ec) {
            self->waiting = false;
            if (ec || !pass_may_follow) {
                self->look_again();
                return;
            }
            self->rt.spawn_blocking([self] { self->maybe_run_pass(); });
        });
    }

    void maybe_run_pass() {
        auto held = state.lock();
        if (!held) return;
        if (pass_due(due_state(*held)))
            run_scheduled_pass(app, held);
        held.reset();
        boost::asio::post(strand, [self = shared_from_this()] { self->look_again(); });
    }

    runtime::Runtime& rt;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    // On the program's clock, so a test clock moves the schedule's waits.
    runtime::ProgramTimer timer;
    framework::AppHandle app;
    std::weak_ptr<AppState> state;
    bool waiting = false;
    bool woken = false;
};

}  // namespace

void run_schedule(runtime::Runtime& runtime, const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    std::make_shared<PodcastScheduleTask>(runtime, app, state)->listen();
}

}  // namespace larkspin::podcast::schedule
