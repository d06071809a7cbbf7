#include "platform/framework/windows.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/thread_name.hpp"
#include "core/log/log.hpp"

extern char** environ;

namespace larkspin::framework {
namespace {

template <class Records>
auto find_window(Records& records, std::string_view label) {
    return std::find_if(records.begin(), records.end(), [&](const WindowRecord& w) { return w.label == label; });
}

}  // namespace

bool browser_opening_enabled() {
    const char* value = std::getenv("LARKSPIN_OPEN_BROWSER");
    return value && std::string_view(value) == "1";
}

void open_with_desktop(const std::string& target) {
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); rc != 0) {
        log::warn("larkspin::windows", "could not run xdg-open", {{"error", std::strerror(rc)}});
        return;
    }
    std::thread([pid] {
        base::set_current_thread_name("larkspin-browser-open");
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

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
        if (find_window(windows_, config.label) != windows_.end()) return false;
        windows_.push_back(record);
    }
    log::info("larkspin::windows", "window created",
              {{"label", config.label},
               {"width", config.inner_size.width},
               {"height", config.inner_size.height},
               {"visible", config.visible}});
    if (config.visible) {
        show(config.label);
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
        record = *it;
    }
    announce(record);
    return true;
}

void Windows::announce(const WindowRecord& record) {
    std::string origin;
    Launcher launcher;
    {
        std::lock_guard lock(mutex_);
        origin = origin_;
        launcher = launcher_;
    }
    if (origin.empty()) {
        log::info("larkspin::windows", "window shown; its page opens once the interface is served", {{"label", record.label}});
        return;
    }
    log::info("larkspin::windows", "window shown", {{"label", record.label}, {"url", origin + "/" + record.page}});
    if (browser_opening_enabled() && launcher) {
        const auto target = launcher(record.page);
        if (target.empty()) log::warn("larkspin::windows", "window cannot be opened in a browser: no private launch page", {{"label", record.label}});
        else open_with_desktop(target);
    }
}

bool Windows::hide(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end()) return false;
    it->visible = false;
    it->focused = false;
    return true;
}

bool Windows::close(std::string_view label) {
    {
        std::lock_guard lock(mutex_);
        const auto it = find_window(windows_, label);
        if (it == windows_.end()) return false;
        windows_.erase(it);
    }
    log::info("larkspin::windows", "window closed", {{"label", label}});
    return true;
}

bool Windows::set_focus(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end()) return false;
    for (auto& w : windows_) w.focused = false;
    it->focused = true;
    return true;
}

bool Windows::set_title(std::string_view label, std::string title) {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end()) return false;
    it->title = std::move(title);
    return true;
}

bool Windows::set_bounds(std::string_view label, WindowBounds bounds) {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end()) return false;
    if (it->min_size) {
        bounds.width = std::max(bounds.width, it->min_size->width);
        bounds.height = std::max(bounds.height, it->min_size->height);
    }
    if (it->max_size) {
        bounds.width = std::min(bounds.width, it->max_size->width);
        bounds.height = std::min(bounds.height, it->max_size->height);
    }
    it->bounds = bounds;
    return true;
}

std::optional<std::string> Windows::address(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto it = find_window(windows_, label);
    if (it == windows_.end() || origin_.empty()) return std::nullopt;
    return origin_ + "/" + it->page;
}

void Windows::attach_interface(std::string origin, Launcher launcher) {
    std::vector<WindowRecord> visible;
    {
        std::lock_guard lock(mutex_);
        origin_ = std::move(origin);
        launcher_ = std::move(launcher);
        for (const auto& w : windows_)
            if (w.visible) visible.push_back(w);
    }
    for (const auto& w : visible) announce(w);
}

void Windows::detach_interface() {
    std::lock_guard lock(mutex_);
    origin_.clear();
    launcher_ = nullptr;
}

}  // namespace larkspin::framework
