/*
 * Keeps the window records under one mutex and passes changes on to the desktop surface, when
 * there is one. A command edits the record under the lock, then calls the surface and the
 * lifecycle listener after releasing it, so either may call back in. The surface's own reports
 * travel the other way: they update the record and tell the listener, but are not sent back to the
 * surface. Pages can be announced only between attach_interface() and detach_interface(); windows
 * shown earlier are announced when the interface attaches.
 */
#include "platform/framework/windows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/logging/log.hpp"
#include "platform/shell/opener.hpp"

namespace larkspin::framework {
namespace {

template <class Records>
auto find_window(Records& records, std::string_view label) {
    // The iterator points into the vector, so it holds only while the caller keeps mutex_. The
    // first match is the sole one, because create() refuses a label already in use.
    return std::find_if(records.begin(), records.end(), [&](const WindowRecord& w) { return w.label == label; });
}

// The splash only stands in for the main window while that one's page loads; in
// a browser it would be a second tab that nothing closes when the main window is
// revealed, so only the main window's page (and those of the windows opened
// later) goes to the browser.
bool opens_in_browser(std::string_view label) { return label != context::kSplashWindow; }

}  // namespace

bool browser_opening_enabled() {
    const char* value = std::getenv("LARKSPIN_OPEN_BROWSER");
    // Only the exact text "1" turns it on; unset, empty or "true" leaves it off.
    return value && std::string_view(value) == "1";
}

// A failed launch is only logged, without the target, which may lead to the session's credentials.
void open_with_desktop(const std::string& target) {
    if (auto launched = shell::launch_desktop_opener(target); !launched)
        log::warn("larkspin::windows", "could not run xdg-open", {{"error", launched.error()}});
}

Windows::~Windows() {
    std::shared_ptr<WindowSurface> surface;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but released after it: a surface that waits for its thread
        // while being destroyed would deadlock if that thread were in a report wanting mutex_.
        surface.swap(surface_);
    }
    surface.reset();
}

// The returned copy keeps the surface alive through the caller's call even if use_surface() swaps
// it meanwhile.
std::shared_ptr<WindowSurface> Windows::surface() const {
    std::lock_guard lock(mutex_);
    return surface_;
}

void Windows::use_surface(std::shared_ptr<WindowSurface> surface) {
    // Reports are wired up before the surface is published, so no window can be opened on it
    // without a receiver. The lock is not yet held, since a report may need it.
    if (surface) surface->set_reports(this);
    std::lock_guard lock(mutex_);
    surface_ = std::move(surface);
}

bool Windows::has_surface() const { return surface() != nullptr; }

bool Windows::create(const context::WindowConfig& config) {
    WindowRecord record;
    record.label = config.label;
    record.page = config.page;
    record.title = config.title.value_or("Larkspin");
    record.resizable = config.resizable;
    record.centred = config.centred;
    record.bounds.width = config.inner_size.width;
    record.bounds.height = config.inner_size.height;
    if (config.position) {
        record.bounds.x = config.position->x;
        record.bounds.y = config.position->y;
    }
    record.min_size = config.min_inner_size;
    record.max_size = config.max_inner_size;
    {
        std::lock_guard lock(mutex_);
        // The check and the insertion share one lock, so two threads creating the same label
        // cannot both succeed.
        if (find_window(windows_, config.label) != windows_.end()) return false;
        windows_.push_back(record);
    }
    // The surface opens the window hidden and the new record starts as not visible; the show()
    // below changes both together.
    if (auto s = surface()) s->open(config);
    log::info("larkspin::windows", "window created",
              {{"label", config.label},
               {"width", config.inner_size.width},
               {"height", config.inner_size.height},
               {"visible", config.visible}});
    if (config.visible) {
        show(config.label);
        // Focus is applied only to a window that starts visible; for a hidden one the setting has
        // no effect here.
        if (config.focus) set_focus(config.label);
    }
    return true;
}

std::optional<WindowRecord> Windows::get(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end()) return std::nullopt;
    return *it;
}

std::vector<WindowRecord> Windows::list() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

bool Windows::show(std::string_view label) {
    WindowRecord record;
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        it->visible = true;
        // Copied because announce() takes the lock itself and the record may be changed or erased
        // once it is released.
        record = *it;
    }
    if (auto s = surface()) s->show(label);
    announce(record);
    return true;
}

void Windows::announce(const WindowRecord& record) {
    std::string origin;
    Launcher launcher;
    {
        std::lock_guard lock(mutex_);
        origin = origin_;
        // Copied so that the launcher runs outside the lock and survives a detach_interface()
        // happening at the same time.
        launcher = launcher_;
    }
    // No origin means no interface yet; the record is already marked visible, so
    // attach_interface() will announce it again with its address.
    if (origin.empty()) {
        log::info("larkspin::windows", "window shown; its page opens once the interface is served", {{"label", record.label}});
        return;
    }
    // The logged address is built from origin and page, not from the launcher's result, which
    // carries credentials.
    log::info("larkspin::windows", "window shown", {{"label", record.label}, {"url", origin + "/" + record.page}});
    // A surface shows the page in its own window, so the browser is used only without one.
    if (browser_opening_enabled() && opens_in_browser(record.label) && launcher && !has_surface()) {
        const auto target = launcher(record.page);
        if (target.empty()) log::warn("larkspin::windows", "window cannot be opened in a browser: no private launch page", {{"label", record.label}});
        else open_with_desktop(target);
    }
}

bool Windows::hide(std::string_view label) {
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        it->visible = false;
        // A hidden window cannot keep the focus; no other window is given it here.
        it->focused = false;
    }
    if (auto s = surface()) s->hide(label);
    return true;
}

bool Windows::close(std::string_view label) {
    LifecycleListener listener;
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        windows_.erase(it);
        listener = lifecycle_;
    }
    if (auto s = surface()) s->close(label);
    log::info("larkspin::windows", "window closed", {{"label", label}});
    // The record is already gone, so a listener that calls get() for this label receives nothing.
    // Its answer is ignored, as the close can no longer be refused.
    if (listener) listener(label, WindowLifecycle::Destroyed);
    return true;
}

bool Windows::request_close(std::string_view label) {
    LifecycleListener listener;
    {
        std::lock_guard lock(mutex_);
        if (find_window(windows_, label) == windows_.end()) return false;
        listener = lifecycle_;
    }
    // Asked without the lock, so the listener may query or change windows. If it closes this one
    // itself, the close() below finds no record and returns false. With no listener the close goes
    // ahead.
    if (listener && !listener(label, WindowLifecycle::CloseRequested)) return false;
    return close(label);
}

void Windows::set_lifecycle_listener(LifecycleListener listener) {
    std::lock_guard lock(mutex_);
    lifecycle_ = std::move(listener);
}

bool Windows::set_ignore_mouse(std::string_view label, bool ignore) {
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        it->ignores_mouse = ignore;
    }
    if (auto s = surface()) s->set_ignore_mouse(label, ignore);
    return true;
}

bool Windows::set_minimized(std::string_view label, bool minimized) {
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        it->minimized = minimized;
    }
    if (auto s = surface()) s->set_minimized(label, minimized);
    return true;
}

std::optional<std::vector<Monitor>> Windows::monitors() const {
    std::lock_guard lock(mutex_);
    return monitors_;
}

std::optional<Monitor> Windows::primary_monitor() const {
    std::lock_guard lock(mutex_);
    // The index is stored unchecked by set_monitors(), so it is tested here: index 2 with two
    // monitors yields nothing.
    if (!monitors_ || !primary_ || *primary_ >= monitors_->size()) return std::nullopt;
    return (*monitors_)[*primary_];
}

void Windows::set_monitors(std::optional<std::vector<Monitor>> monitors, std::optional<std::size_t> primary) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
    primary_ = primary;
}

// The overlap must be reached on a single monitor; parts on two monitors are not added up. A
// monitor at x 1920, width 3840, scale 2 spans 960 to 2880 logically, so a window from 900 to 1100
// overlaps it by 140 pixels across. An empty list gives false.
bool overlaps_a_monitor(const WindowBounds& b, const std::vector<Monitor>& monitors, double min_overlap) {
    for (const auto& m : monitors) {
        const double mx = m.x / m.scale, my = m.y / m.scale, mw = m.width / m.scale, mh = m.height / m.scale;
        // A monitor value that is not a number takes the window's own.
        auto min_keep = [](double own, double other) { return std::isnan(other) ? own : std::min(own, other); };
        auto max_keep = [](double own, double other) { return std::isnan(other) ? own : std::max(own, other); };
        // The nearer right edge minus the farther left edge; a gap between the two comes out
        // negative.
        const double overlap_w = min_keep(b.x + b.width, mx + mw) - max_keep(b.x, mx);
        const double overlap_h = min_keep(b.y + b.height, my + mh) - max_keep(b.y, my);
        if (overlap_w >= min_overlap && overlap_h >= min_overlap) return true;
    }
    return false;
}

bool Windows::set_focus(std::string_view label) {
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        // Clears the target as well, so its flag must be set after this loop; one window at most
        // stays focused.
        for (auto& w : windows_) w.focused = false;
        it->focused = true;
    }
    if (auto s = surface()) s->focus(label);
    return true;
}

bool Windows::set_title(std::string_view label, std::string title) {
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        // Copied here because the surface call below moves the text away.
        it->title = title;
    }
    if (auto s = surface()) s->set_title(label, std::move(title));
    return true;
}

bool Windows::set_bounds(std::string_view label, WindowBounds bounds) {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end()) return false;
    // The minimum is applied before the maximum, so the maximum wins if they conflict: width 300
    // with minimum 400 becomes 400, and with a maximum of 350 as well it ends at 350.
    if (it->min_size) {
        bounds.width = std::max(bounds.width, it->min_size->width);
        bounds.height = std::max(bounds.height, it->min_size->height);
    }
    if (it->max_size) {
        bounds.width = std::min(bounds.width, it->max_size->width);
        bounds.height = std::min(bounds.height, it->max_size->height);
    }
    it->bounds = bounds;
    // Uses the member directly, as surface() would lock mutex_ a second time. Queueing under the
    // lock also keeps the surface's order of bounds equal to the record's.
    if (surface_) surface_->set_bounds(label, bounds);  // only queues: safe under the lock
    return true;
}

std::optional<std::string> Windows::address(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    // Visibility does not matter: a hidden window has an address too.
    if (it == windows_.end() || origin_.empty()) return std::nullopt;
    return origin_ + "/" + it->page;
}

void Windows::attach_interface(std::string origin, Launcher launcher, std::optional<ViewLink> view) {
    std::vector<WindowRecord> visible;
    {
        std::lock_guard lock(mutex_);
        origin_ = std::move(origin);
        launcher_ = std::move(launcher);
        // Collected first because announce() locks mutex_ for itself.
        for (const auto& w : windows_)
            if (w.visible) visible.push_back(w);
    }
    // The surface gets its link before the announcements; without a view its pages are not told to
    // load.
    if (auto s = surface(); s && view) s->attach(std::move(*view));
    for (const auto& w : visible) announce(w);
}

template <class Update>
void Windows::report(std::string_view label, WindowLifecycle event, Update update) {
    LifecycleListener listener;
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return;
        // Runs under mutex_, so an update must not call a member that locks. The listener is told
        // afterwards and therefore reads the new state.
        update(*it);
        listener = lifecycle_;
    }
    if (listener) (void)listener(label, event);
}

void Windows::window_moved(std::string_view label, const WindowBounds& bounds) {
    // Stored as reported, without the size limits of set_bounds(). A plain move is also announced
    // as Resized.
    report(label, WindowLifecycle::Resized, [&](WindowRecord& w) { w.bounds = bounds; });
}

void Windows::window_focused(std::string_view label, bool focused) {
    report(label, WindowLifecycle::Focused, [&](WindowRecord& w) {
        // Gaining focus clears the other records first; losing it touches this one only. windows_
        // is used directly because report() already holds the lock.
        if (focused)
            for (auto& other : windows_) other.focused = false;
        w.focused = focused;
    });
}

void Windows::window_minimized(std::string_view label, bool minimized) {
    report(label, WindowLifecycle::Resized, [&](WindowRecord& w) { w.minimized = minimized; });
}

// Takes the same path as a close requested in code, so the listener can refuse it and the window
// stays open.
void Windows::window_close_asked(std::string_view label) { request_close(label); }

void Windows::monitors_changed(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
    set_monitors(std::move(monitors), primary);
}

void Windows::detach_interface() {
    std::lock_guard lock(mutex_);
    // An empty origin makes address() return nothing and later shows wait for the next attach. The
    // records and the surface are left as they are.
    origin_.clear();
    launcher_ = nullptr;
}

}  // namespace larkspin::framework
