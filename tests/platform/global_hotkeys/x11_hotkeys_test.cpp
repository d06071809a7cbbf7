// Key grabs on a real X server (Xvfb), pressed with xdotool: a grabbed
// combination reaches its handler going down and up, and one another client
// holds is refused as already registered; two servers side by side are two.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/global_hotkeys/x11_hotkeys.hpp"
#include "support/virtual_display.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

TEST(X11Hotkeys, AGrabbedCombinationReachesItsHandler) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    auto hotkeys = global_hotkeys::X11Hotkeys::open(display.name());
    ASSERT_TRUE(hotkeys) << hotkeys.error();
    std::atomic<int> downs{0}, ups{0};
    const auto combo = *global_hotkeys::hotkey_parse("Ctrl+Alt+P");
    ASSERT_TRUE((*hotkeys)->register_hotkey(combo, [&](bool pressed) { ++(pressed ? downs : ups); }));
    ASSERT_TRUE(display.press("ctrl+alt+p"));
    EXPECT_TRUE(wait_until([&] { return downs == 1 && ups == 1; }));
    // Other keys and a registration given up reach nothing.
    ASSERT_TRUE(display.press("ctrl+alt+o"));
    ASSERT_TRUE((*hotkeys)->unregister_hotkey(combo));
    ASSERT_TRUE(display.press("ctrl+alt+p"));
    ASSERT_TRUE((*hotkeys)->register_hotkey(*global_hotkeys::hotkey_parse("Ctrl+Alt+Q"), [&](bool) { ++ups; }));
    ASSERT_TRUE(display.press("ctrl+alt+q"));
    EXPECT_TRUE(wait_until([&] { return ups == 3; }));
    EXPECT_EQ(downs, 1);
}

TEST(X11Hotkeys, ACombinationAnotherClientHoldsIsTaken) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    auto holder = global_hotkeys::X11Hotkeys::open(display.name());
    auto ours = global_hotkeys::X11Hotkeys::open(display.name());
    ASSERT_TRUE(holder && ours);
    const auto combo = *global_hotkeys::hotkey_parse("Ctrl+Shift+F5");
    ASSERT_TRUE((*holder)->register_hotkey(combo, [](bool) {}));
    const auto refused = (*ours)->register_hotkey(combo, [](bool) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "HotKey already registered: Ctrl+Shift+F5");
    EXPECT_FALSE((*ours)->unregister_hotkey(combo));  // nothing of ours to give up
    // Once the other client lets go, the combination is ours.
    ASSERT_TRUE((*holder)->unregister_hotkey(combo));
    EXPECT_TRUE((*ours)->register_hotkey(combo, [](bool) {}));
    EXPECT_FALSE(global_hotkeys::X11Hotkeys::open(":1999"));
}

// A toolkit in the same process that opens its own display afterwards puts in an
// error handler of its own, as GTK's loop does once it starts, and drops the
// errors of displays it did not open: a combination another client holds is
// still refused, and the toolkit's handler still hears the errors of the rest.
TEST(X11Hotkeys, AToolkitsErrorHandlerHidesNoRefusal) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    auto holder = global_hotkeys::X11Hotkeys::open(display.name());
    auto ours = global_hotkeys::X11Hotkeys::open(display.name());
    ASSERT_TRUE(holder && ours);
    const auto combo = *global_hotkeys::hotkey_parse("Ctrl+Alt+N");
    ASSERT_TRUE((*holder)->register_hotkey(combo, [](bool) {}));

    static std::atomic<int> toolkit_errors{0};
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++toolkit_errors;
        return 0;
    });
    const auto refused = (*ours)->register_hotkey(combo, [](bool) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "HotKey already registered: Ctrl+Alt+N");

    Display* toolkit = XOpenDisplay(display.name().c_str());
    ASSERT_NE(toolkit, nullptr);
    XMapWindow(toolkit, 0x7fffffff);  // no such window: an error for the toolkit's display
    XSync(toolkit, False);
    EXPECT_EQ(toolkit_errors, 1);
    XCloseDisplay(toolkit);
    XSetErrorHandler(before);
}

// Servers started side by side, as parallel tests start them, each take a
// display of their own: a grab on one is no grab on the other.
TEST(X11Hotkeys, DisplaysStartedTogetherAreSeparateServers) {
    VirtualDisplay first;
    VirtualDisplay second;
    ASSERT_TRUE(first.ready()) << first.failure();
    ASSERT_TRUE(second.ready()) << second.failure();
    EXPECT_NE(first.name(), second.name());
    auto on_first = global_hotkeys::X11Hotkeys::open(first.name());
    auto on_second = global_hotkeys::X11Hotkeys::open(second.name());
    ASSERT_TRUE(on_first && on_second);
    const auto combo = *global_hotkeys::hotkey_parse("Ctrl+Alt+F9");
    ASSERT_TRUE((*on_first)->register_hotkey(combo, [](bool) {}));
    EXPECT_TRUE((*on_second)->register_hotkey(combo, [](bool) {}));
}

}  // namespace
}  // namespace larkspin::test
