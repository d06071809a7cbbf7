#pragma once
// What the recursive notifier reports: one change of a watched tree, or an error.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace larkspin::notify {

enum class ChangeKind : std::uint8_t {
    Create = 0,  // a file or folder appeared (also the target side of a rename)
    Modify,      // contents or metadata changed, or the source side of a rename
    Remove,      // a file or folder went away (also a watched folder deleted or unmounted)
    Other,       // anything else; only meaningful together with rescan_needed
};

struct Change {
    ChangeKind kind = ChangeKind::Other;
    std::vector<std::filesystem::path> paths;  // empty when the change names no path
    // The kernel dropped changes: the whole tree must be looked at again.
    bool rescan_needed = false;
};

struct NotifyError {
    std::string message;
};

// Both are called on the notifier's own thread, never at the same time.
struct Handler {
    std::function<void(const Change&)> on_change;
    std::function<void(const NotifyError&)> on_error;
};

}  // namespace larkspin::notify
