// Listing and cancelling background tasks.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/commands/task/task_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/tasks/registry.hpp"

namespace larkspin::commands {

namespace {

std::vector<TaskEntry> list_tasks(std::shared_ptr<TaskRegistry> registry) { return registry->snapshot(); }

// True when the request was taken; false for an unknown task or one already
// cancelling. Never waits for the task to stop.
bool cancel_task(std::shared_ptr<TaskRegistry> registry, std::uint64_t id) { return registry->cancel(id); }

}  // namespace

void register_task_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("list_tasks", list_tasks, inject<TaskRegistry>("registry")));
    table.add(async_command("cancel_task", cancel_task, inject<TaskRegistry>("registry"), arg<std::uint64_t>("id")));
}

}  // namespace larkspin::commands
