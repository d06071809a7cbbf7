#pragma once
// The program's windows as records. Without a desktop window layer a window is
// its label, its page and its state; "showing" one logs the page's address and,
// when LARKSPIN_OPEN_BROWSER=1, opens it in the user's browser.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/window_config.hpp"

namespace larkspin::framework {

struct WindowBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

struct WindowRecord {
    std::string label;
    std::string page;  // relative to the interface origin, e.g. "index.html?safe-mode=1"
    std::string title;
    bool visible = false;
    bool focused = false;
    bool resizable = true;
    bool centred = false;
    WindowBounds bounds;
    std::optional<context::LogicalSize> min_size;
    std::optional<context::LogicalSize> max_size;
};

// Thread-safe: every member may be called from any thread.
class Windows {
public:
    // Turns a page into what the browser is handed (the bridge gives a short-lived
    // local file that carries the session's credentials). Its result is never logged.
    using Launcher = std::function<std::string(std::string_view page)>;

    // Creates a record from the configuration; false when the label exists. A
    // window configured visible is shown at once.
    bool create(const context::WindowConfig& config);

    std::optional<WindowRecord> get(std::string_view label) const;
    std::vector<WindowRecord> list() const;  // in creation order

    // False when no window has that label.
    bool show(std::string_view label);
    bool hide(std::string_view label);
    bool close(std::string_view label);
    bool set_focus(std::string_view label);
    bool set_title(std::string_view label, std::string title);
    bool set_bounds(std::string_view label, WindowBounds bounds);

    // The page's address on the interface origin (without credentials), once an
    // interface is attached.
    std::optional<std::string> address(std::string_view label) const;

    // Called by the server of the interface when it starts: windows that are
    // already visible are shown (logged and perhaps opened) now.
    void attach_interface(std::string origin, Launcher launcher);
    void detach_interface();

private:
    void announce(const WindowRecord& record);  // mutex_ not held

    mutable std::mutex mutex_;
    std::vector<WindowRecord> windows_;
    std::string origin_;
    Launcher launcher_;
};

// Whether shown windows are opened in a browser (env LARKSPIN_OPEN_BROWSER=1).
bool browser_opening_enabled();

// Runs `xdg-open target` without a shell and without waiting for it.
void open_with_desktop(const std::string& target);

}  // namespace larkspin::framework
