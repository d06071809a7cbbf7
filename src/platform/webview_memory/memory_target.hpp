#pragma once
// The memory target of a window's web view: low while the window is minimized or
// hidden, normal while it is shown. Decisions are remembered per window label so a
// target is only sent when it changes (or when the last attempt failed).
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::webview_memory {

enum class TargetState { Normal, Low, Failed };

// One process-wide table behind a lock, held for one table operation.
class MemoryTargetState {
public:
    // Records a decision and answers whether the target must be sent: a first
    // decision of low is not recorded and not sent (a window never shown keeps its
    // default target); a failed attempt is recorded for a known label and always
    // answers true.
    bool update_state(std::string_view label, TargetState state);

    // The recorded state; none for a label never decided as normal.
    bool has(std::string_view label) const;
    TargetState get(std::string_view label) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, TargetState, std::less<>> table_;
};

MemoryTargetState& process_table();

// Decides and applies the target of one window from its state. Never fails;
// every outcome is logged at debug level. Any thread.
void apply_target(const framework::AppHandle& app, std::string_view label, MemoryTargetState& table = process_table());

}  // namespace larkspin::webview_memory
