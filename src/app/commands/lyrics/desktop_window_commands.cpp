// The desktop lyrics window: open, close and lock.
#include <memory>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/desktop_window.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

tl::expected<void, AppError> open_desktop_lyrics(std::shared_ptr<framework::AppHandle> app) {
    return lyrics::desktop_lyrics::open_window(*app);
}

tl::expected<void, AppError> close_desktop_lyrics(std::shared_ptr<framework::AppHandle> app) {
    return lyrics::desktop_lyrics::close_window(*app);
}

tl::expected<void, AppError> set_desktop_lyrics_locked(std::shared_ptr<framework::AppHandle> app, bool locked) {
    return lyrics::desktop_lyrics::apply_lock(*app, locked);
}

}  // namespace

void register_desktop_lyrics_window_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Opening reads the stored bounds and may wait for a closing window: blocking pool.
    table.add(async_blocking_command("open_desktop_lyrics", open_desktop_lyrics, app_param));
    table.add(async_command("close_desktop_lyrics", close_desktop_lyrics, app_param));
    table.add(async_command("set_desktop_lyrics_locked", set_desktop_lyrics_locked, app_param, arg<bool>("locked")));
}

}  // namespace larkspin::commands
