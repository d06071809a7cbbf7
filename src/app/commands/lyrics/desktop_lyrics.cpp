// Whether the desktop lyrics window is open and locked.
#include <memory>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/desktop_window.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::commands {

namespace {

// The handle is dereferenced without a check, so the dispatcher has to supply one. The answer is a
// plain status with no error channel.
lyrics::DesktopLyricsStatus desktop_lyrics_status(std::shared_ptr<framework::AppHandle> app) {
    return lyrics::desktop_lyrics::status(*app);
}

}  // namespace

void register_desktop_lyrics_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The handle comes from app_param and not from a named injection, and the caller passes no
    // arguments.
    table.add(sync_command("desktop_lyrics_status", desktop_lyrics_status, app_param));
}

}  // namespace larkspin::commands
