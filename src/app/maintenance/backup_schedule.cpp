#include "app/maintenance/backup_schedule.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_run.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/program_stop.hpp"
#include "core/logging/guarded_step.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/program_timer.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::backup {

namespace {

namespace asio = boost::asio;

constexpr std::string_view kScheduleLogTarget = "larkspin::backup";
// A wait for a wake-up alone is a timer this long; when it runs out the loop
// simply looks at the settings again.
constexpr std::int64_t kNoDeadlineMs = 365 * kDayMs;

// What a wake-up does to a wait.
enum class OnWake { Ignore, End, EndOnNewGeneration };

// How long until the next run is due by the wall clock; 0 or less: due now (a
// first run is due at once).
std::int64_t remaining_ms(const BackupConfig& config) {
    if (config.last_run_at == 0) return 0;
    return config.last_run_at + config.interval_days * kDayMs - clock::now_ms();
}

using ConfigRead = tl::expected<BackupConfig, AppError>;
using RunResult = tl::expected<BackupRunSummary, AppError>;

// An exception that escaped a blocking step is that step's failure.
template <class T>
tl::expected<T, AppError> flatten(tl::expected<tl::expected<T, AppError>, std::string> done) {
    if (!done) return tl::unexpected(AppError::other(std::move(done.error())));
    return std::move(*done);
}

// The loop's rounds, one step after another on a strand of the runtime: its
// state is touched there alone. Steps that read the database or write archives
// run on the blocking pool and hand their answer back to the strand. The pending
// wait's handler (or the blocking step under way) holds the loop; nothing else
// does, so the runtime's shutdown lets it go.
class BackupLoop : public std::enable_shared_from_this<BackupLoop> {
public:
    BackupLoop(framework::AppHandle app, std::shared_ptr<BackupSignal> signal)
        : app_(std::move(app)), signal_(std::move(signal)), strand_(asio::make_strand(app_.runtime->io_context())),
          timer_(strand_) {}

    void start() {
        // The start-up delay counts from the call, not from when the runtime
        // first gets to the loop.
        const std::int64_t first_look = clock::monotonic_ms() + kStartupDelayMs;
        std::weak_ptr<BackupLoop> weak = weak_from_this();
        signal_->set_listener([weak] {
            if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->on_wake(); });
        });
        asio::post(strand_, [self = shared_from_this(), first_look] {
            self->guarded([&] {
                self->wait_until(first_look, OnWake::Ignore, [](BackupLoop& loop, bool) { loop.get_state(); });
            });
        });
    }

private:
    using Then = std::function<void(BackupLoop&, bool woken)>;

    // Step 2: the state, looked up afresh every round.
    void get_state() {
        auto state = app_.state ? app_.state->try_get<AppState>() : nullptr;
        if (!state) {
            log::warn(kScheduleLogTarget, "backup loop: AppState unavailable, retrying");
            wait(kStateRetryMs, OnWake::Ignore, [](BackupLoop& loop, bool) { loop.get_state(); });
            return;
        }
        std::weak_ptr<AppState> weak = state;
        off_strand([state] { return read_config(*state); },
                   [weak](BackupLoop& loop, ConfigRead config) { loop.on_config(weak, std::move(config)); });
    }

    // Steps 3 to 5: a failed read waits and retries, switched-off backups wait for
    // a settings change, and a run not yet due waits for its time.
    void on_config(const std::weak_ptr<AppState>& state, ConfigRead config) {
        if (!config) {
            log::warn(kScheduleLogTarget, "backup loop: read_config failed", {{"err", config.error().to_string()}});
            wait(kSettingsRetryMs, OnWake::Ignore, [](BackupLoop& loop, bool) { loop.get_state(); });
            return;
        }
        if (!config->enabled) {
            wait(kNoDeadlineMs, OnWake::End, [](BackupLoop& loop, bool) { loop.get_state(); });
            return;
        }
        wait_for_due(state, *config);
    }

    // The due time is a wall-clock time and the timers count on the monotonic
    // clock, which a suspend or a correction of the system clock moves apart:
    // the wait is cut into spells of at most kDueCheckMs, each of which reads the
    // wall clock afresh, so that a jump forward runs the backup at the next look
    // and a jump back does not run it early.
    void wait_for_due(const std::weak_ptr<AppState>& state, const BackupConfig& config) {
        const std::int64_t remaining = remaining_ms(config);
        if (remaining <= 0) {
            read_again(state);
            return;
        }
        wait(std::min(remaining, kDueCheckMs), OnWake::End, [state, config](BackupLoop& loop, bool woken) {
            if (woken) loop.get_state();
            else loop.wait_for_due(state, config);
        });
    }

    // Step 6: the settings read again just before the run.
    void read_again(const std::weak_ptr<AppState>& weak) {
        auto state = weak.lock();
        if (!state) {
            get_state();
            return;
        }
        off_strand([state] { return read_config(*state); },
                   [weak](BackupLoop& loop, ConfigRead config) { loop.on_fresh_config(weak, std::move(config)); });
    }

    void on_fresh_config(const std::weak_ptr<AppState>& weak, ConfigRead config) {
        if (!config) {
            log::warn(kScheduleLogTarget, "backup loop: re-read failed", {{"err", config.error().to_string()}});
            get_state();
            return;
        }
        auto state = weak.lock();
        // The wall clock is looked at again too: set back since the last look,
        // it makes the run not yet due.
        if (!config->enabled || !state || remaining_ms(*config) > 0) {
            get_state();
            return;
        }
        // Step 7.
        off_strand([app = app_, state, fresh = *config] { return run(app, *state, fresh); },
                   [](BackupLoop& loop, RunResult ran) { loop.on_run(std::move(ran)); });
    }

    // Steps 8 and 9.
    void on_run(RunResult ran) {
        // The exit cancelled the run; nothing is due any more.
        if (base::program_stop_requested()) return;
        if (!ran) {
            log::warn(kScheduleLogTarget, "auto backup run failed", {{"err", ran.error().debug()}});
            back_off();
            return;
        }
        log::info(kScheduleLogTarget, "auto backup run finished",
                  {{"count", static_cast<std::uint64_t>(ran->created.size())}, {"failed", ran->failed}});
        if (ran->cancelled) {
            log::info(kScheduleLogTarget, "auto backup cancelled; backing off before reconsidering");
            back_off();
            return;
        }
        app_.emit(kCompletedEvent, wire::to_json(*ran));
        get_state();
    }

    // The hour after a cancelled run, and after a failed one too, so that a
    // failure that persists costs one run per hour rather than a tight loop: a
    // wake-up that brings no settings change keeps the same deadline.
    void back_off() {
        noted_generation_ = signal_->generation();
        wait(kBackOffMs, OnWake::EndOnNewGeneration, [](BackupLoop& loop, bool) { loop.get_state(); });
    }

    // Waits `ms` on the program's clock, ended early by a wake-up as `on_wake`
    // says, then runs `then` on the strand.
    void wait(std::int64_t ms, OnWake on_wake, Then then) {
        wait_until(clock::monotonic_ms() + ms, on_wake, std::move(then));
    }

    // The same until clock::monotonic_ms() reaches `deadline`.
    void wait_until(std::int64_t deadline, OnWake on_wake, Then then) {
        on_wake_ = on_wake;
        then_ = std::move(then);
        woken_ = false;
        // A wake-up that came while nobody waited ends this wait at once.
        if (take_wake()) {
            end_wait(true);
            return;
        }
        waiting_ = true;
        const std::uint64_t id = ++wait_id_;
        timer_.expires_at(runtime::ProgramClock::time_point(std::chrono::milliseconds(deadline)));
        timer_.async_wait([self = shared_from_this(), id](const boost::system::error_code& ec) {
            if (id != self->wait_id_ || (ec && !self->woken_)) return;
            self->guarded([&] { self->end_wait(self->woken_); });
        });
    }

    bool take_wake() {
        if (on_wake_ == OnWake::Ignore || !signal_->take_permit()) return false;
        return on_wake_ == OnWake::End || signal_->generation() != noted_generation_;
    }

    void on_wake() {
        if (!waiting_ || woken_ || !take_wake()) return;
        woken_ = true;
        timer_.cancel();
    }

    void end_wait(bool woken) {
        waiting_ = false;
        Then then = std::move(then_);
        then(*this, woken);
    }

    // Runs `work` on the blocking pool and hands its answer to `then` on the strand.
    template <class Work, class Next>
    void off_strand(Work work, Next then) {
        app_.runtime->spawn_blocking([self = shared_from_this(), work, then] {
            auto answer = flatten(base::run_blocking_task(work));
            asio::post(self->strand_, [self, then, answer = std::move(answer)]() mutable {
                self->guarded([&] { then(*self, std::move(answer)); });
            });
        });
    }

    // A step that throws would end the loop for good on the runtime's thread: it
    // is logged instead, and the loop looks again after the settings' retry.
    template <class Step>
    void guarded(Step&& step) {
        log::guarded_step(kScheduleLogTarget, "backup loop: a step failed", "backup loop: stopped",
                          std::forward<Step>(step), [this] {
                              wait(kSettingsRetryMs, OnWake::Ignore, [](BackupLoop& loop, bool) { loop.get_state(); });
                          });
    }

    framework::AppHandle app_;
    std::shared_ptr<BackupSignal> signal_;
    asio::strand<asio::io_context::executor_type> strand_;
    runtime::ProgramTimer timer_;
    // The wait in progress, under the strand.
    Then then_;
    OnWake on_wake_ = OnWake::Ignore;
    bool waiting_ = false;
    bool woken_ = false;
    std::uint64_t wait_id_ = 0;
    std::uint64_t noted_generation_ = 0;
};

}  // namespace

void run_loop(const framework::AppHandle& app, std::shared_ptr<BackupSignal> signal) {
    if (!app.runtime || !signal) return;
    std::make_shared<BackupLoop>(app, std::move(signal))->start();
}

}  // namespace larkspin::backup
