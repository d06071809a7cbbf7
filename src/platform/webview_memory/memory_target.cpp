#include "platform/webview_memory/memory_target.hpp"

#include "core/logging/log.hpp"
#include "platform/power/worker.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::webview_memory {
namespace {

constexpr std::string_view kMemoryTargetLogTarget = "larkspin_lib::webview_memory";

}  // namespace

bool MemoryTargetState::update_state(std::string_view label, TargetState state) {
    std::lock_guard lock(mutex_);
    auto it = table_.find(label);
    switch (state) {
        case TargetState::Normal: {
            if (it == table_.end()) {
                table_.emplace(std::string(label), TargetState::Normal);
                return true;
            }
            const bool changed = it->second != TargetState::Normal;
            it->second = TargetState::Normal;
            return changed;
        }
        case TargetState::Low: {
            if (it == table_.end()) return false;
            const bool changed = it->second != TargetState::Low;
            it->second = TargetState::Low;
            return changed;
        }
        case TargetState::Failed:
            if (it != table_.end()) it->second = TargetState::Failed;
            return true;
    }
    return false;
}

bool MemoryTargetState::has(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return table_.find(label) != table_.end();
}

TargetState MemoryTargetState::get(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = table_.find(label);
    return it == table_.end() ? TargetState::Normal : it->second;
}

MemoryTargetState& process_table() {
    static MemoryTargetState table;
    return table;
}

void apply_target(const framework::AppHandle& app, std::string_view label, MemoryTargetState& table) {
    if (!app.windows) return;
    const auto window = app.windows->get(label);
    // A window that cannot be queried counts as shown (neither minimized nor hidden).
    const bool idle = window && (window->minimized || !window->visible);
    // The keep-awake worker holds the display only while the main window is shown.
    if (label == "main") power::set_window_shown(!idle);
    if (!table.update_state(label, idle ? TargetState::Low : TargetState::Normal)) return;
    if (!window) {
        table.update_state(label, TargetState::Failed);
        log::debug(kMemoryTargetLogTarget, "webview unavailable for memory target",
                   {{"window", label}, {"error", "the window no longer exists"}});
        return;
    }
    // WebKitGTK's web views take no memory target (its memory limits are fixed for
    // the whole process before the first view); a hidden or minimized window's page
    // is throttled by WebKit itself. The decision is kept, and the log says so
    // rather than claiming a target was set.
    log::debug(kMemoryTargetLogTarget, "webview memory target recorded; this web view takes none",
               {{"window", label}, {"idle", idle}});
}

}  // namespace larkspin::webview_memory
