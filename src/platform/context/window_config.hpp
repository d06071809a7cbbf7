#pragma once
// Window settings as the configuration declares them. Every field not set by a
// window keeps the default written here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::context {

// Logical (display-scale-independent) units.
struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct WindowConfig {
    std::string label;                 // unique window name; required
    std::string page = "index.html";   // interface page relative to the interface origin
    std::optional<std::string> title;  // unset: the framework's own title
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position;  // unset: the framework places the window
    bool centred = false;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool shadow = true;
    std::optional<Rgba> background;  // colour shown before the page paints
    bool create_at_startup = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focusable = true;
    bool transparent = false;
    bool content_protected = false;
    bool drag_drop = true;
    bool zoom_hotkeys = false;
    bool browser_extensions = false;
    bool incognito = false;
};

inline constexpr char kMainWindow[] = "main";
inline constexpr char kSplashWindow[] = "splashscreen";

// The windows of the configuration, in order: "main", then "splashscreen".
std::vector<WindowConfig> configured_windows();

}  // namespace larkspin::context
