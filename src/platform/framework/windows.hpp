#pragma once
// The program's windows as records. Without a desktop window layer a window is
// its label, its page and its state; "showing" one logs the page's address and,
// when LARKSPIN_OPEN_BROWSER=1, opens it in the user's browser (every window but
// the splash, which stands in for the main window only while that one loads).
// With one (a WindowSurface, on a desktop) every record is also a real window
// that follows the calls below and reports back what the user does to it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/window_config.hpp"
#include "platform/framework/window_surface.hpp"

namespace larkspin::framework {

struct WindowBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// A monitor in physical pixels with its scale factor.
struct Monitor {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
};

// Whether `bounds` (logical pixels) overlap one of `monitors`, each converted to
// logical pixels, by at least `min_overlap` pixels both ways (a monitor value
// that is not a number takes the window's own).
bool overlaps_a_monitor(const WindowBounds& bounds, const std::vector<Monitor>& monitors, double min_overlap);

// What a window's owner hears of it: a close asked of the window (its system
// close button), the window gone, and what the user did to a desktop window
// (moved, resized, minimized or restored; focus gained or lost).
enum class WindowLifecycle { CloseRequested, Destroyed, Resized, Focused };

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
    bool ignores_mouse = false;  // clicks pass through to the windows below
    bool minimized = false;
};

// Thread-safe: every member may be called from any thread.
class Windows final : public WindowReports {
public:
    Windows() = default;
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;
    // Closes the surface's windows first, so no report arrives afterwards.
    ~Windows() override;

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
    bool set_minimized(std::string_view label, bool minimized);

    // False when no window has that label.
    bool set_ignore_mouse(std::string_view label, bool ignore);

    // Told of every close request and destruction, and of the surface's reports
    // of a window's bounds, minimized state and focus, outside the registry's
    // lock; for CloseRequested its answer decides (true: close), otherwise it is
    // ignored. One listener; a new one replaces the old.
    using LifecycleListener = std::function<bool(std::string_view label, WindowLifecycle event)>;
    void set_lifecycle_listener(LifecycleListener listener);

    // The user's close: CloseRequested, then, unless the listener refuses, the
    // close. False when no window has that label or the close was refused.
    bool request_close(std::string_view label);

    // The attached monitors and the primary one. Without a desktop window layer
    // there are none until a test sets them.
    std::optional<std::vector<Monitor>> monitors() const;
    std::optional<Monitor> primary_monitor() const;
    void set_monitors(std::optional<std::vector<Monitor>> monitors, std::optional<std::size_t> primary);

    // The page's address on the interface origin (without credentials), once an
    // interface is attached.
    std::optional<std::string> address(std::string_view label) const;

    // Called by the server of the interface when it starts: windows that are
    // already visible are shown (logged and perhaps opened) now.
    // `view`, when given, is what the surface's pages need to reach the bridge.
    void attach_interface(std::string origin, Launcher launcher, std::optional<ViewLink> view = std::nullopt);
    void detach_interface();

    // Makes every record a real window from now on; call before the first
    // create(). Without one (no display) the records are all there is.
    void use_surface(std::shared_ptr<WindowSurface> surface);
    bool has_surface() const;

    // The surface's reports (its own thread).
    void window_moved(std::string_view label, const WindowBounds& bounds) override;
    void window_focused(std::string_view label, bool focused) override;
    void window_minimized(std::string_view label, bool minimized) override;
    void window_close_asked(std::string_view label) override;
    void monitors_changed(std::vector<Monitor> monitors, std::optional<std::size_t> primary) override;

private:
    void announce(const WindowRecord& record);  // mutex_ not held
    // Updates the record of `label` under mutex_, then tells the listener of
    // `event` outside it; nothing when no window has that label.
    template <class Update>
    void report(std::string_view label, WindowLifecycle event, Update update);
    // The surface, or null; read under mutex_, called outside it.
    std::shared_ptr<WindowSurface> surface() const;

    mutable std::mutex mutex_;
    std::vector<WindowRecord> windows_;
    std::string origin_;
    Launcher launcher_;
    LifecycleListener lifecycle_;
    std::optional<std::vector<Monitor>> monitors_;
    std::optional<std::size_t> primary_;
    std::shared_ptr<WindowSurface> surface_;
};

// Whether shown windows are opened in a browser (env LARKSPIN_OPEN_BROWSER=1).
bool browser_opening_enabled();

// Runs `xdg-open target` without a shell and without waiting for it.
void open_with_desktop(const std::string& target);

}  // namespace larkspin::framework
