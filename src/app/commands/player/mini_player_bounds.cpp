// The set_mini_player_bounds, get_mini_player_bounds and clear_mini_player_bounds commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/window_bounds.hpp"
#include "app/preferences/window_chrome.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using preferences::BoundsWindow;
using preferences::MiniPlayerBounds;
using preferences::WindowChrome;
using preferences::WindowChromeStatus;

// Stores, reads and forgets one set of window bounds in the app-wide settings. All three handlers
// pass the same BoundsWindow::MiniPlayer selector, which is what makes the getter and the clearing
// act on what the setter stored.
tl::expected<void, AppError> set_mini_player_bounds(std::shared_ptr<AppState> state, MiniPlayerBounds bounds) {
    return preferences::store_bounds(state->app_pool(), BoundsWindow::MiniPlayer, bounds);
}
// Two layers of result: an AppError means that loading failed, while success with an empty
// optional means that there are no bounds to give.
tl::expected<std::optional<MiniPlayerBounds>, AppError> get_mini_player_bounds(std::shared_ptr<AppState> state) {
    return preferences::load_bounds(state->app_pool(), BoundsWindow::MiniPlayer);
}
// A failure to clear is reported to the caller, not swallowed.
tl::expected<void, AppError> clear_mini_player_bounds(std::shared_ptr<AppState> state) {
    return preferences::clear_bounds(state->app_pool(), BoundsWindow::MiniPlayer);
}

}  // namespace

void register_mini_player_bounds_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The bounds arrive as a single argument, already converted to MiniPlayerBounds when the
    // handler runs.
    table.add(async_blocking_command("set_mini_player_bounds", set_mini_player_bounds,
                                     inject<AppState>("state"), arg<MiniPlayerBounds>("bounds")));
    table.add(async_blocking_command("get_mini_player_bounds", get_mini_player_bounds,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("clear_mini_player_bounds", clear_mini_player_bounds,
                                     inject<AppState>("state")));
}

}  // namespace larkspin::commands
