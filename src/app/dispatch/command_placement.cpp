// Hands a call to where its command runs. Written once for every command: the
// command's own code is reached through BoundCommand's one function pointer.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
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

// One step of a walk on the runtime; each posts the next one after the gap, so
// the pool sees only the steps.
struct PacedStep {
    std::string name;
    std::shared_ptr<framework::CommandCall> call;
    std::shared_ptr<PacedWalk> walk;
    void operator()() const;
};

// The next step's turn after a gap: the gap's timer takes it, or the program's
// stop does first; whichever comes second finds it taken.
struct GapTurn {
    explicit GapTurn(PacedStep step) : next(std::move(step)) {}
    PacedStep next;
    std::atomic<bool> taken{false};
    void take() {
        if (!taken.exchange(true)) next();
    }
};

struct TakeTurn {
    std::shared_ptr<GapTurn> turn;
    void operator()() const { turn->take(); }
};

// The runtime drops its timers unrun when it shuts down at the exit, so a walk
// still waiting out a gap then would never answer its call. The stop takes the
// turn at once instead, on the thread that raised it, where the step sees the
// stop and the walk ends with its answer.
void wait_out_gap(const PacedStep& step) {
    auto turn = std::make_shared<GapTurn>(step);
    auto at_stop = std::make_shared<std::stop_callback<TakeTurn>>(base::program_stop_token(), TakeTurn{turn});
    step.call->app->runtime->spawn_blocking_after(step.walk->gap, [turn, at_stop] { turn->take(); });
}

void PacedStep::operator()() const {
    detail::run_guarded(name, *call, [&] {
        if (base::program_stop_requested() || !walk->step() || base::program_stop_requested()) {
            walk->done();
            return;
        }
        wait_out_gap(*this);
    });
}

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
    call_->app->runtime->spawn_blocking(PacedStep{name_, call_, std::move(walk)});
}

}  // namespace larkspin::dispatch
