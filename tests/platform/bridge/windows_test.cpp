/*
 * Follows the window records through a start-up: created from the configuration, resized, given an
 * address by the interface, then main revealed and the splash closed. The steps share one Windows
 * object, so each expectation depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "platform/context/window_config.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::framework {
namespace {

TEST(WindowsTest, RecordsFollowTheConfiguration) {
    Windows windows;
    for (const auto& w : context::configured_windows()) EXPECT_TRUE(windows.create(w));
    // The refused duplicate must leave no record behind, which the list size of 2 below confirms.
    EXPECT_FALSE(windows.create(context::configured_windows()[0]));  // labels are unique

    const auto main = windows.get("main");
    const auto splash = windows.get("splashscreen");
    ASSERT_TRUE(main && splash);
    EXPECT_FALSE(main->visible);
    EXPECT_TRUE(splash->visible);
    EXPECT_FALSE(splash->focused);
    EXPECT_EQ(main->bounds, (WindowBounds{0, 0, 1440, 900}));
    EXPECT_EQ(splash->bounds, (WindowBounds{0, 0, 360, 240}));
    EXPECT_FALSE(windows.get("lyrics"));
    EXPECT_EQ(windows.list().size(), 2u);

    // The main window cannot shrink below its minimum and has no maximum.
    ASSERT_TRUE(windows.set_bounds("main", {10, 20, 300, 200}));
    // Only the size is raised, from 300x200 to 1000x650; the position 10, 20 stays as asked.
    EXPECT_EQ(windows.get("main")->bounds, (WindowBounds{10, 20, 1000, 650}));
    ASSERT_TRUE(windows.set_bounds("main", {0, 0, 5000, 4000}));
    EXPECT_EQ(windows.get("main")->bounds, (WindowBounds{0, 0, 5000, 4000}));

    // Reveal main, close the splash: the hand-over after start-up.
    EXPECT_EQ(windows.address("main"), std::nullopt);
    std::vector<std::string> launched;
    windows.attach_interface("http://127.0.0.1:5555", [&](std::string_view page) {
        launched.emplace_back(page);
        return std::string();
    });
    // The address is the attached base, a slash and the window's page, so there is none before
    // attach_interface or after detach_interface.
    EXPECT_EQ(windows.address("main"), "http://127.0.0.1:5555/index.html");
    EXPECT_TRUE(windows.show("main"));
    EXPECT_TRUE(windows.set_focus("main"));
    EXPECT_TRUE(windows.close("splashscreen"));
    EXPECT_TRUE(windows.get("main")->visible && windows.get("main")->focused);
    EXPECT_FALSE(windows.get("splashscreen"));
    // Closing removes the record, so a later show finds no such label and returns false.
    EXPECT_FALSE(windows.show("splashscreen"));
    // Opening in a browser is only done on request (LARKSPIN_OPEN_BROWSER=1).
    if (!browser_opening_enabled()) {
        EXPECT_TRUE(launched.empty());
    }

    windows.detach_interface();
    EXPECT_EQ(windows.address("main"), std::nullopt);
}

}  // namespace
}  // namespace larkspin::framework
