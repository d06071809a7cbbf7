/*
 * Moves the reaction to output trouble off the thread that noticed it. The hooks announce a lost
 * device and start a recovery task; that task and the follow task wait out the settle delay, then
 * call the engine through `OutputRebuilds`. The engine and the task group are held weakly, so
 * neither is kept alive by a hook or a waiting task.
 */
#include "core/audio/output/recovery.hpp"

#include "core/audio/engine/player_events.hpp"
#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::output::recovery {

namespace {

constexpr std::string_view kTaskThreadName = "larkspin-recovery";

// Starts `body` on the group when it still exists; a failed start is only logged, so callers get
// no sign that the task will not run.
template <class F>
void spawn(const TaskGroup& tasks, F body) {
    const auto group = tasks.lock();
    if (!group) return;
    if (auto started = group->start(std::string(kTaskThreadName), std::move(body)); !started)
        log::debug(kLogTarget, "output recovery task not started", {{"err", started.error()}});
}

}  // namespace

void announce_device_lost(const EventEmitter& emit, OutputRebuilds* rebuilds, const std::string& message) {
    // Noted before the events go out and even without an emitter, so the loss window is already
    // open when the interface reacts.
    if (rebuilds) rebuilds->note_device_loss();
    if (!emit) return;
    emit(audio::kPlayerStateEvent, audio::player_event_json(audio::PlayerStateEvent{audio::PlayerState::Paused, std::nullopt}));
    emit(audio::kPlayerErrorEvent,
         audio::player_event_json(audio::PlayerErrorEvent{message, audio::PlayerErrorKind::DeviceLost}));
}

void spawn_device_loss_recovery(const TaskGroup& tasks, std::weak_ptr<OutputRebuilds> rebuilds, DeviceChoice device) {
    spawn(tasks, [rebuilds = std::move(rebuilds), device = std::move(device)](std::stop_token stop) {
        if (!base::ThreadGroup::pause_unless_stopped(stop, kSettleDelay)) return;
        // Locked only after the wait, so the pending task does not hold the engine for those 300
        // ms.
        const auto r = rebuilds.lock();
        if (!r) return;
        // The gate is taken before the rebuild, so of several loss tasks waking together only one
        // goes on.
        if (!r->try_arm_rebuild()) {
            log::debug(kLogTarget, "device rebuild already armed or within the settle window; ignoring this device loss");
            return;
        }
        // A rebuild that throws is dropped here: it must not end the process from a
        // background task, and the gate was released on the way out.
        try {
            if (auto done = r->rebuild_after_device_error(device); !done)
                log::warn(kLogTarget, "auto-rebuild after device loss failed", {{"err", done.error().to_string()}});
        } catch (...) {
            log::debug(kLogTarget, "device-loss rebuild did not finish",
                       {{"err", base::exception_text(std::current_exception())}});
        }
    });
}

// Retries only while the handler answers true, meaning deferred; false, an error or an exception
// ends the task. With instant answers the attempts fall at about 0.3, 2.4 and 4.5 s.
void spawn_output_event_follow(const TaskGroup& tasks, std::weak_ptr<OutputRebuilds> rebuilds, OutputEvent event) {
    spawn(tasks, [rebuilds = std::move(rebuilds), event](std::stop_token stop) {
        if (!base::ThreadGroup::pause_unless_stopped(stop, kSettleDelay)) return;
        for (int attempt = 1; attempt <= kFollowAttempts; ++attempt) {
            tl::expected<bool, CoreError> outcome = false;
            {
                // This scope drops the strong reference before the retry pause below.
                const auto r = rebuilds.lock();
                if (!r) return;
                try {
                    outcome = r->handle_output_event(event);
                } catch (...) {
                    log::warn(kLogTarget, "default-device follow task did not finish",
                              {{"err", base::exception_text(std::current_exception())}});
                    return;
                }
            }
            if (!outcome) {
                log::warn(kLogTarget, "following the new default output device failed",
                          {{"err", outcome.error().to_string()}});
                return;
            }
            if (!*outcome) return;
            // Checked before the pause, so the last attempt gives up without another 2.1 s wait.
            if (attempt == kFollowAttempts) {
                log::warn(kLogTarget, "gave up on an output device change: it was deferred at every attempt",
                          {{"attempts", kFollowAttempts}, {"event", event_name(event)}});
                return;
            }
            if (!base::ThreadGroup::pause_unless_stopped(stop, kFollowRetryDelay)) return;
        }
    });
}

OutputHooks output_hooks(EventEmitter emit, std::weak_ptr<OutputRebuilds> rebuilds, TaskGroup tasks) {
    OutputHooks hooks;
    hooks.device_lost = [emit, rebuilds](const std::string& message) {
        const auto r = rebuilds.lock();
        // With the engine gone `r.get()` is null: the events are still emitted, only the loss note
        // is skipped.
        announce_device_lost(emit, r.get(), message);
    };
    hooks.spawn_auto_rebuild = [rebuilds, tasks] {
        spawn_device_loss_recovery(tasks, rebuilds, DeviceChoice::configured());
    };
    return hooks;
}

}  // namespace larkspin::output::recovery
