#include "app/audio/analytics/task.hpp"

#include <exception>
#include <memory>
#include <string>

#include "core/logging/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::analytics {
namespace {

// Owned by the readiness callback while the task waits and by the blocking job
// while it handles events; never by both at once, so the receiver has one user.
struct Task : std::enable_shared_from_this<Task> {
    audio::AnalyticsReceiver receiver;
    TaskContext ctx;
    audio::FlushSignal ended;

    Task(audio::AnalyticsReceiver rx, TaskContext c) : receiver(std::move(rx)), ctx(std::move(c)) {}

    void wait_for_next() {
        std::weak_ptr<runtime::Runtime> weak_runtime = ctx.app.runtime;
        receiver.notify_when_ready([self = shared_from_this(), weak_runtime] {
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
        for (;;) {
            audio::AnalyticsReceiver::Status status{};
            auto event = receiver.try_recv(&status);
            if (status == audio::AnalyticsReceiver::Status::Closed) {
                log::debug(kLogTarget, "analytics task exiting");
                ended.notify();
                return;
            }
            if (!event) {
                wait_for_next();
                return;
            }
            if (auto handled = handle_safely(*event); !handled) {
                log::warn(kLogTarget, "analytics task error",
                          {{"err", handled.error()}, {"msg", audio::debug_text(*event)}});
            }
        }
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
