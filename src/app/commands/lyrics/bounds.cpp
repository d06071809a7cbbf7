// The set_desktop_lyrics_bounds command.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lyrics/lyrics_commands.hpp"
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

// Goes through the application pool and not a profile's, so the bounds are shared by all profiles
// and no profile has to be active.
tl::expected<void, AppError> set_desktop_lyrics_bounds(std::shared_ptr<AppState> state, MiniPlayerBounds bounds) {
    // The bounds type says nothing about which window is meant; the BoundsWindow value decides
    // whose bounds are replaced.
    return preferences::store_bounds(state->app_pool(), BoundsWindow::DesktopLyrics, bounds);
}

}  // namespace

void register_desktop_lyrics_bounds_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_desktop_lyrics_bounds", set_desktop_lyrics_bounds,
                                     inject<AppState>("state"), arg<MiniPlayerBounds>("bounds")));
}

}  // namespace larkspin::commands
