#pragma once
// The command groups of task/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_tasks, cancel_task.
void register_task_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
