#include "app/audio/analytics/task.hpp"

#include <exception>
#include <memory>
#include <string>

#include "core/logging/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::analytics {
namespace {

// The application as the task reaches it: the task serves the application and
// owns no part of it. Owning it would close two loops that never open again: the
// managed state keeps the engine's sending end, so a task owning the state waits
// for ever; and a job queued on a runtime that has stopped keeps the task, so a
// task owning the runtime keeps that job.
struct WeakApp {
    std::weak_ptr<framework::EventBus> events;
    std::weak_ptr<framework::ManagedState> state;
    std::weak_ptr<framework::MainLoop> main_loop;
    std::weak_ptr<runtime::Runtime> runtime;
    std::weak_ptr<framework::Windows> windows;
    std::weak_ptr<const framework::AppContext> context;

    explicit WeakApp(const framework::AppHandle& app)
        : events(app.events), state(app.state), main_loop(app.main_loop), runtime(app.runtime),
          windows(app.windows), context(app.context) {}

    // Whatever of the application is still there.
    framework::AppHandle lock() const {
        framework::AppHandle app;
        app.events = events.lock();
        app.state = state.lock();
        app.main_loop = main_loop.lock();
        app.runtime = runtime.lock();
        app.windows = windows.lock();
        app.context = context.lock();
        return app;
    }
};

// Owned by the readiness callback while the task waits and by the blocking job
// while it handles events; never by both at once, so the receiver has one user.
struct Task : std::enable_shared_from_this<Task> {
    audio::AnalyticsReceiver receiver;
    WeakApp app;
    // Its application handle is filled only while events are handled.
    TaskContext ctx;
    audio::FlushSignal ended;

    Task(audio::AnalyticsReceiver rx, TaskContext c) : receiver(std::move(rx)), app(c.app), ctx(std::move(c)) {
        ctx.app = {};
    }

    void wait_for_next() {
        receiver.notify_when_ready([self = shared_from_this(), weak_runtime = app.runtime] {
            // The runtime is gone only after the orderly exit; nothing is left to do then.
            if (const auto rt = weak_runtime.lock()) rt->spawn_blocking([self] { self->drain(); });
        });
    }

    // A library exception must not end the task: it fails this one event.
    tl::expected<void, std::string> handle_safely(const audio::AnalyticsEvent& event) {
        try {
            return handle_event(event, ctx);
        } catch (const std::exception& e) {
            return tl::unexpected(std::string(e.what()));
        }
    }

    void drain() {
        const auto status = handle_queued();
        if (status == audio::AnalyticsReceiver::Status::Closed) {
            log::debug(kLogTarget, "analytics task exiting");
            ended.notify();
            return;
        }
        wait_for_next();
    }

    // Handles every event queued now, holding the application meanwhile; Closed
    // once the channel has closed and is empty, else Empty.
    audio::AnalyticsReceiver::Status handle_queued() {
        ctx.app = app.lock();
        audio::AnalyticsReceiver::Status status{};
        for (;;) {
            auto event = receiver.try_recv(&status);
            if (!event) break;
            if (auto handled = handle_safely(*event); !handled) {
                log::warn(kLogTarget, "analytics task error",
                          {{"err", handled.error()}, {"msg", audio::debug_text(*event)}});
            }
        }
        ctx.app = {};
        return status;
    }
};

}  // namespace

audio::FlushSignal run(audio::AnalyticsReceiver receiver, TaskContext ctx) {
    auto task = std::make_shared<Task>(std::move(receiver), std::move(ctx));
    audio::FlushSignal ended = task->ended;
    task->wait_for_next();
    return ended;
}

}  // namespace larkspin::analytics
