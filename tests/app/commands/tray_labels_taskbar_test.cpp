// "set_tray_labels" hands its four button texts to the taskbar when the taskbar
// exists, and the tray half alone decides the answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/commands/groups.hpp"
#include "harness.hpp"
#include "platform/taskbar/taskbar_labels.hpp"
#include "platform/tray/tray_menu.hpp"

namespace larkspin {
namespace {

constexpr const char* kTaskbarLabelsArgs =
    R"({"labels":{"playPause":"Lecture","previous":"Préc","next":"Suiv","desktopLyrics":"Paroles",)"
    R"("desktopLyricsLock":"Verrouiller","show":"Ouvrir","quit":"Quitter","play":"Lire","pause":"Pause"}})";

TEST(TrayLabelsTaskbar, TheFourButtonTextsReachTheTaskbar) {
    test::CommandHarness h;
    commands::register_shell_commands(h.table);
    int wakes = 0;
    auto taskbar = std::make_shared<taskbar::TaskbarLabels>([&]() -> tl::expected<void, std::string> {
        ++wakes;
        return {};
    });
    h.app->state->manage(taskbar);
    auto items = std::make_shared<tray::TrayMenuItems>();
    h.app->state->manage(items);

    auto answer = h.call("set_tray_labels", kTaskbarLabelsArgs);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(taskbar->texts(), (taskbar::ButtonTexts{"Préc", "Lire", "Pause", "Suiv"}));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(items->item("play_pause")->label, "Lecture");
}

TEST(TrayLabelsTaskbar, AGoneTaskbarDoesNotFailTheCall) {
    test::CommandHarness h;
    commands::register_shell_commands(h.table);
    auto taskbar = std::make_shared<taskbar::TaskbarLabels>(
        []() -> tl::expected<void, std::string> { return tl::unexpected(std::string("Invalid window handle.")); });
    h.app->state->manage(taskbar);

    // Without a tray menu as well: the taskbar still takes the texts.
    auto answer = h.call("set_tray_labels", kTaskbarLabelsArgs);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(taskbar->texts().next, "Suiv");
}

}  // namespace
}  // namespace larkspin
