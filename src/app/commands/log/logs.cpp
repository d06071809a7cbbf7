// The log commands: where the logs are, their most recent lines and opening their
// folder.
#include <cstdint>
#include <optional>
#include <string>

#include "app/base/shell.hpp"
#include "app/commands/log/log_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/logging/logging.hpp"
#include "app/logging/recent_logs.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::commands {

namespace {

constexpr const char* kNotInitialised = "log directory not initialised";

// Null until logging_init has determined the folder. Never fails.
std::optional<std::string> get_log_dir() {
    const auto dir = logging::log_dir();
    if (!dir) return std::nullopt;
    return dir->string();
}


tl::expected<void, AppError> open_log_folder() {
    const auto dir = logging::log_dir();
    if (!dir) return tl::unexpected(AppError::other(kNotInitialised));
    if (auto opened = shell::open_path(*dir); !opened) return tl::unexpected(AppError::other("open_path: " + opened.error()));
    return {};
}

// Blocking file reads: registered to run off the event loop.
tl::expected<std::string, AppError> read_recent_logs(std::optional<std::uint64_t> max_lines) {
    const auto dir = logging::log_dir();
    if (!dir) return tl::unexpected(AppError::other(kNotInitialised));
    auto text = logging::read_recent_logs(*dir, max_lines);
    if (!text) return tl::unexpected(AppError::other(std::move(text.error())));
    return std::move(*text);
}

}  // namespace

void register_log_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("get_log_dir", get_log_dir));
    table.add(sync_command("open_log_folder", open_log_folder));
    table.add(sync_command_off_loop("read_recent_logs", read_recent_logs,
                                    arg<std::optional<std::uint64_t>>("maxLines")));
}

}  // namespace larkspin::commands
