#pragma once
// The state of the desktop lyrics window, one for the process: whether it is
// locked (clicks pass through it) or closing, the lock that keeps two tray
// toggles apart, the one that keeps a lock change whole, and the notice of its destruction that an open waits on. The
// lyrics window, the tray and the lyrics commands share it through the managed
// state.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace larkspin::lyrics {

// Shared through the managed state; any thread. The flags are atomics; the
// destruction count is guarded by `destroyed_mutex`.
struct DesktopLyricsState {
    std::atomic<bool> locked{false};
    // From the close request (the program's or the user's) until destruction.
    std::atomic<bool> closing{false};
    // Held by a tray toggle for its whole close-or-open.
    std::mutex toggle_mutex;
    // Held briefly while the lock changes and is told, and while an open builds
    // the window and starts it unlocked, or a destruction resets it: a lock set
    // on a window that has just appeared is then never undone by its start, and
    // the last state told is the state there is. Never held while waiting.
    std::mutex lock_mutex;
    std::mutex destroyed_mutex;
    std::condition_variable destroyed;
    std::uint64_t destroyed_count = 0;
    // The tray's check marks (open, locked); set once at start-up, empty without
    // a tray.
    std::function<void(bool open, bool locked)> sync_tray;
};

}  // namespace larkspin::lyrics
