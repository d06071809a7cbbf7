// Key grabs on a real X server (Xvfb), pressed with xdotool: a grabbed
// combination reaches its handler going down and up, and one another client
// holds is refused as already registered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/global_hotkeys/x11_hotkeys.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {
namespace {

// An Xvfb on a display number of its own for one test; it must not reset when
// its last client goes, or the next connection would find no server for a moment.
class VirtualDisplay {
public:
    VirtualDisplay() : name_(":" + std::to_string(90 + (::getpid() % 400))) {
        Launch launch;
        launch.argv = {"Xvfb", name_, "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"};
        for (char** e = environ; *e; ++e) launch.env.emplace_back(*e);
        launch.out = dir_.path() / "out.txt";
        launch.err = dir_.path() / "err.txt";
        server_ = std::make_unique<Program>(std::move(launch));
        ready_ = wait_until([this] { return global_hotkeys::X11Hotkeys::open(name_).has_value(); });
    }
    const std::string& name() const { return name_; }
    bool ready() const { return ready_; }
    bool press(const std::string& keys) const {
        return shell_output("DISPLAY=" + name_ + " xdotool key " + keys).has_value();
    }

private:
    TempDir dir_;
    std::string name_;
    std::unique_ptr<Program> server_;
    bool ready_ = false;
};

TEST(X11Hotkeys, AGrabbedCombinationReachesItsHandler) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ready());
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
    ASSERT_TRUE(display.ready());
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

}  // namespace
}  // namespace larkspin::test
