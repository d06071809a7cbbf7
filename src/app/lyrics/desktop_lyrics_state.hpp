#pragma once
// The state of the desktop lyrics window that its status answer reads: whether
// the window is locked against moving and clicks. The lyrics window, the tray and
// the lyrics commands share this one state through the managed state.
#include <atomic>

namespace larkspin::lyrics {

// Shared through the managed state; any thread reads and writes the flag.
struct DesktopLyricsState {
    std::atomic<bool> locked{false};
};

}  // namespace larkspin::lyrics
