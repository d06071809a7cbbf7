#pragma once
// What window records drive on a desktop: one native window with a web view per
// record. The records (windows.hpp) stay the truth that commands read; a surface
// makes them visible and reports back what the user did to the windows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/security.hpp"
#include "platform/context/window_config.hpp"

namespace larkspin::framework {

struct WindowBounds;
struct Monitor;

// The origin of pages that a desktop window loads through the program's own
// scheme; the bridge accepts calls from it as from its own origin.
inline constexpr std::string_view kViewScheme = "larkspin";
inline constexpr std::string_view kViewOrigin = "larkspin://app";

// What a window's page needs to reach the bridge, and the policy its pages are
// served under. `token` is a credential: never logged.
struct ViewLink {
    std::string bridge_origin;  // "http://127.0.0.1:<port>"
    std::string token;
    context::Csp policy;
    context::CspAmendment amendment;
};

// What a surface reports of its windows; the records follow. Called on the
// surface's own thread, never while the surface waits on the caller.
class WindowReports {
public:
    virtual ~WindowReports() = default;
    virtual void window_moved(std::string_view label, const WindowBounds& bounds) = 0;
    virtual void window_focused(std::string_view label, bool focused) = 0;
    virtual void window_minimized(std::string_view label, bool minimized) = 0;
    // The user's close (the window's close button): the records decide.
    virtual void window_close_asked(std::string_view label) = 0;
    // The desktop's monitors, at the start and whenever they change.
    virtual void monitors_changed(std::vector<Monitor> monitors, std::optional<std::size_t> primary) = 0;
};

// Every call queues its work for the surface's thread and returns at once, in
// order; a label the surface does not know is ignored. Thread-safe.
class WindowSurface {
public:
    virtual ~WindowSurface() = default;

    // Tells the surface whom to report to; once, before the first window.
    virtual void set_reports(WindowReports* reports) = 0;

    // A window for `config`, hidden; its page loads once a link is attached.
    virtual void open(const context::WindowConfig& config) = 0;
    virtual void show(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    virtual void set_title(std::string_view label, std::string title) = 0;
    virtual void set_bounds(std::string_view label, const WindowBounds& bounds) = 0;
    virtual void set_minimized(std::string_view label, bool minimized) = 0;
    // Clicks pass through the window to the ones below while `ignore` holds.
    virtual void set_ignore_mouse(std::string_view label, bool ignore) = 0;
    virtual void close(std::string_view label) = 0;

    // The interface is served: pages load (and windows opened earlier load theirs).
    virtual void attach(ViewLink link) = 0;
};

}  // namespace larkspin::framework
