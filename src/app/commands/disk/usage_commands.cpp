// The disk-usage report by category.
#include "app/commands/disk/disk_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/logging/logging.hpp"
#include "app/maintenance/disk_usage.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"

namespace larkspin::commands {

namespace {

tl::expected<maintenance::DiskUsage, AppError> disk_usage(std::shared_ptr<framework::AppHandle>,
                                                         std::shared_ptr<AppState> state) {
    const auto categories = maintenance::usage_categories(*state, logging::log_dir());
    // The measuring runs as a blocking task; one that throws did not complete.
    auto measured = base::run_blocking_task([&] { return maintenance::measure_all(categories); });
    if (!measured) return tl::unexpected(AppError::other("disk usage task failed: " + measured.error()));
    return std::move(*measured);
}

}  // namespace

void register_disk_usage_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("disk_usage", disk_usage, app_param, inject<AppState>("state")));
}

}  // namespace larkspin::commands
