#pragma once
// System-wide key combinations on an X11 display: each combination is grabbed on
// the root window (also with NumLock and CapsLock on, so those locks do not hide
// a press), and one thread of our own waits for the display's events and calls
// the combination's handler with each press and release.
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "platform/global_hotkeys/hotkey.hpp"

namespace larkspin::global_hotkeys {

// The text a failure begins with when another client holds the combination.
inline constexpr std::string_view kAlreadyRegistered = "HotKey already registered";

// Called on the hot-key thread: true for the key going down, false for up.
using HotkeyHandler = std::function<void(bool pressed)>;

class X11Hotkeys {
public:
    // Connects to `display` (empty: $DISPLAY) and starts the event thread; the
    // error's text when there is no display.
    static tl::expected<std::unique_ptr<X11Hotkeys>, std::string> open(const std::string& display = {});
    // Ungrabs everything, stops and joins the thread, closes the display.
    ~X11Hotkeys();
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    // Grabs the combination. Fails with "HotKey already registered: <text>" when
    // another client holds it (or it is registered here already), else with the
    // display's error text. Blocking (one round trip); any thread.
    tl::expected<void, std::string> register_hotkey(const Hotkey& hotkey, HotkeyHandler handler);
    // Gives the combination up; fails when it was not registered here.
    tl::expected<void, std::string> unregister_hotkey(const Hotkey& hotkey);

    struct State;

private:
    explicit X11Hotkeys(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace larkspin::global_hotkeys
