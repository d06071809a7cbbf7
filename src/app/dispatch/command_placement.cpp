// Hands a call to where its command runs. Written once for every command: the
// command's own code is reached through BoundCommand's one function pointer.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app/base/error.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/ipc/encode.hpp"
#include "core/base/clock.hpp"
#include "core/base/exception_text.hpp"
#include "core/base/program_stop.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dispatch::detail {
namespace {

constexpr std::string_view kDispatchLogTarget = "larkspin::dispatch";

}  // namespace

void answer_escaped_exception(std::string_view command, framework::CommandCall& call,
                              const std::exception_ptr& caught) noexcept {
    const std::string text = base::exception_text(caught);
    log::error(kDispatchLogTarget, "command ended by an exception", {{"command", command}, {"error", text}});
    if (!call.reply.answered())
        call.reply.fail(ipc::command_result_to_response(AppError::other(std::string(command) + ": " + text)));
}

void fail_with(std::string_view command, framework::ReplyHandle& reply, const AppError& error) {
    if (database_failure(error) != nullptr)
        log::warn(kDispatchLogTarget, "command failed on the database",
                  {{"command", command}, {"err", error.to_string()}});
    reply.fail(ipc::command_result_to_response(error));
}

CommandHandler placed_handler(BoundCommand command, Placement placement, runtime::AsyncMutex* gate) {
    return [command = std::move(command), placement, gate](framework::CommandCall&& call) {
        if (placement == Placement::CallingThread || !call.app || !call.app->runtime) {
            run_guarded(command.name, call, [&] { command.run(command.target.get(), command.name, call); });
            return;
        }
        auto runtime = call.app->runtime;
        auto job = [command, call = std::move(call)]() mutable {
            run_guarded(command.name, call, [&] { command.run(command.target.get(), command.name, call); });
        };
        if (placement == Placement::Runtime) runtime->spawn(std::move(job));
        else if (gate) gate->run(std::move(runtime), std::move(job));
        else runtime->spawn_blocking(std::move(job));
    };
}

}  // namespace larkspin::dispatch::detail

namespace larkspin::dispatch {
namespace {

// One paced walk: its steps, its end, and the gap between steps.
struct PacedWalk {
    std::chrono::milliseconds gap;
    std::function<bool()> step;
    std::function<void()> done;
};

}  // namespace

void Later::post_paced(std::chrono::milliseconds gap, std::function<bool()> step, std::function<void()> done) const {
    auto walk = std::make_shared<PacedWalk>(PacedWalk{gap, std::move(step), std::move(done)});
    if (!call_->app || !call_->app->runtime) {
        detail::run_guarded(name_, *call_, [&] {
            while (walk->step())
                if (!clock::pause_unless_stopping(walk->gap)) break;
            walk->done();
        });
        return;
    }
    // Each step posts the next one after the gap; the pool sees only the steps.
    struct Next {
        std::string name;
        std::shared_ptr<framework::CommandCall> call;
        std::shared_ptr<PacedWalk> walk;
        void operator()() const {
            detail::run_guarded(name, *call, [&] {
                if (base::program_stop_requested() || !walk->step() || base::program_stop_requested()) {
                    walk->done();
                    return;
                }
                call->app->runtime->spawn_blocking_after(walk->gap, *this);
            });
        }
    };
    call_->app->runtime->spawn_blocking(Next{name_, call_, std::move(walk)});
}

}  // namespace larkspin::dispatch
