// Whether the desktop lyrics window is open and locked.
#include <memory>

#include "app/lyrics/desktop_lyrics_state.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kLyricsWindowLabel = "lyrics";

struct DesktopLyricsStatus {
    bool open = false;
    bool locked = false;
    bool wayland = false;  // the interface's answer format carries it; always false
};

constexpr auto describe(wire::Tag<DesktopLyricsStatus>) {
    return wire::record<DesktopLyricsStatus>("DesktopLyricsStatus", wire::field("open", &DesktopLyricsStatus::open),
                                             wire::field("locked", &DesktopLyricsStatus::locked),
                                             wire::field("wayland", &DesktopLyricsStatus::wayland));
}

DesktopLyricsStatus desktop_lyrics_status(std::shared_ptr<framework::AppHandle> app) {
    DesktopLyricsStatus status;
    status.open = app->windows && app->windows->get(kLyricsWindowLabel).has_value();
    if (status.open && app->state) {
        if (const auto window_state = app->state->try_get<lyrics::DesktopLyricsState>())
            status.locked = window_state->locked.load(std::memory_order_relaxed);
    }
    return status;
}

}  // namespace

namespace library_groups {

void add_desktop_lyrics_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("desktop_lyrics_status", desktop_lyrics_status, app_param));
}

}  // namespace library_groups

}  // namespace larkspin::commands
