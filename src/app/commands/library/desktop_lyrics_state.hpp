#pragma once
// The state of the desktop lyrics window that its status answer reads: whether
// the window is locked against moving and clicks. The lyrics window's commands
// own and change it; it lives in the managed state once that window exists.
#include <atomic>

namespace larkspin::commands {

// Shared through the managed state; any thread reads and writes the flag.
struct DesktopLyricsState {
    std::atomic<bool> locked{false};
};

}  // namespace larkspin::commands
