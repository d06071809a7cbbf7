// The disk-usage report by category.
#include "app/commands/disk/disk_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/logging/logging.hpp"
#include "app/maintenance/disk_usage.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

maintenance::DiskUsage disk_usage(std::shared_ptr<framework::AppHandle>, std::shared_ptr<AppState> state) {
    return maintenance::measure_all(maintenance::usage_categories(*state, logging::log_dir()));
}

}  // namespace

void register_disk_usage_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("disk_usage", disk_usage, app_param, inject<AppState>("state")));
}

}  // namespace larkspin::commands
