#pragma once
// The taskbar's thumbnail buttons at set-up: their texts (managed
// `TaskbarLabels`), the playing flag that "player:state" keeps, and a refresh
// that builds the buttons, draws their glyphs on first use and logs them. The
// clicks run the player actions; the theme is a seam (unknown counts as dark).
#include <functional>
#include <optional>

#include "platform/taskbar/thumb_buttons.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::taskbar {

// Reads the taskbar's theme; none when the desktop does not say.
using ThemeReader = std::function<std::optional<Theme>()>;

// Nothing without a main window.
void install(const framework::AppHandle& app, ThemeReader theme = {});

}  // namespace larkspin::taskbar
