// Hands a call to where its command runs. Written once for every command: the
// command's own code is reached through BoundCommand's one function pointer.
#include <utility>

#include "app/dispatch/command_builder.hpp"

namespace larkspin::dispatch::detail {

CommandHandler placed_handler(BoundCommand command, Placement placement, runtime::AsyncMutex* gate) {
    return [command = std::move(command), placement, gate](framework::CommandCall&& call) {
        if (placement == Placement::CallingThread || !call.app || !call.app->runtime) {
            command.run(command.target.get(), command.name, call);
            return;
        }
        auto runtime = call.app->runtime;
        auto job = [command, call = std::move(call)]() mutable {
            command.run(command.target.get(), command.name, call);
        };
        if (placement == Placement::Runtime) runtime->spawn(std::move(job));
        else if (gate) gate->run(std::move(runtime), std::move(job));
        else runtime->spawn_blocking(std::move(job));
    };
}

}  // namespace larkspin::dispatch::detail
