// Hands a call to where its command runs. Written once for every command: the
// command's own code is reached through BoundCommand's one function pointer.
#include <exception>
#include <string>
#include <utility>

#include "app/base/error.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/ipc/encode.hpp"
#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dispatch::detail {
namespace {

constexpr std::string_view kDispatchLogTarget = "larkspin::dispatch";

// Commands turn their libraries' exceptions into errors where they call them; one
// that slips through is a fault of that one call, so it answers the call and is
// logged rather than ending the thread that ran it, and with it the program.
void run_guarded(const BoundCommand& command, framework::CommandCall& call) noexcept {
    std::string text;
    try {
        command.run(command.target.get(), command.name, call);
        return;
    } catch (...) {
        text = base::exception_text(std::current_exception());
    }
    log::error(kDispatchLogTarget, "command ended by an exception", {{"command", command.name}, {"error", text}});
    if (!call.reply.answered()) call.reply.fail(ipc::command_error_value(AppError::other(command.name + ": " + text)));
}

}  // namespace

CommandHandler placed_handler(BoundCommand command, Placement placement, runtime::AsyncMutex* gate) {
    return [command = std::move(command), placement, gate](framework::CommandCall&& call) {
        if (placement == Placement::CallingThread || !call.app || !call.app->runtime) {
            run_guarded(command, call);
            return;
        }
        auto runtime = call.app->runtime;
        auto job = [command, call = std::move(call)]() mutable { run_guarded(command, call); };
        if (placement == Placement::Runtime) runtime->spawn(std::move(job));
        else if (gate) gate->run(std::move(runtime), std::move(job));
        else runtime->spawn_blocking(std::move(job));
    };
}

}  // namespace larkspin::dispatch::detail
