// "set_tray_labels" hands its four button texts to the taskbar when the taskbar
// exists, and the tray half alone decides the answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/commands/renderer/renderer_commands.hpp"
#include "harness.hpp"
#include "platform/taskbar/taskbar_labels.hpp"
#include "platform/tray/tray_menu.hpp"
#include "app/commands/app/app_commands.hpp"
#include "app/commands/display/display_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/recovery/recovery_commands.hpp"
#include "app/commands/skin/skin_commands.hpp"
#include "app/commands/tray/tray_commands.hpp"
#include "app/commands/webview/webview_commands.hpp"
#include "app/commands/wrapped/wrapped_commands.hpp"

namespace larkspin {
namespace {

// Drives "set_tray_labels" through a command table, with one label payload shared by two
// application states. One test manages a taskbar whose wake callback succeeds, together with tray
// items; the other manages a taskbar whose callback fails, and no tray items. The objects must be
// managed before the call, and each test keeps its own shared pointer to them, so it can read
// afterwards what the command stored.
constexpr const char* kTaskbarLabelsArgs =
    R"({"labels":{"playPause":"Lecture","previous":"Préc","next":"Suiv","desktopLyrics":"Paroles",)"
    R"("desktopLyricsLock":"Verrouiller","show":"Ouvrir","quit":"Quitter","play":"Lire","pause":"Pause"}})";

TEST(TrayLabelsTaskbar, TheFourButtonTextsReachTheTaskbar) {
    test::CommandHarness h;
    commands::register_app_ready_commands(h.table);
    commands::register_display_backend_commands(h.table);
    commands::register_recovery_commands(h.table);
    commands::register_renderer_commands(h.table);
    commands::register_skin_commands(h.table);
    commands::register_tray_labels_commands(h.table);
    commands::register_unreachable_folder_commands(h.table);
    commands::register_webview_memory_commands(h.table);
    commands::register_wrapped_current_year_commands(h.table);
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
    // The texts stand in the order previous, play, pause, next. "Lire" and "Pause" come from the
    // separate "play" and "pause" labels; the combined "playPause" label, "Lecture", goes to the
    // tray item checked below.
    EXPECT_EQ(taskbar->texts(), (taskbar::ButtonTexts{"Préc", "Lire", "Pause", "Suiv"}));
    // All four texts arrive with a single wake, not one per text.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(items->item("play_pause")->label, "Lecture");
}

TEST(TrayLabelsTaskbar, AGoneTaskbarDoesNotFailTheCall) {
    test::CommandHarness h;
    commands::register_app_ready_commands(h.table);
    commands::register_display_backend_commands(h.table);
    commands::register_recovery_commands(h.table);
    commands::register_renderer_commands(h.table);
    commands::register_skin_commands(h.table);
    commands::register_tray_labels_commands(h.table);
    commands::register_unreachable_folder_commands(h.table);
    commands::register_webview_memory_commands(h.table);
    commands::register_wrapped_current_year_commands(h.table);
    // This callback reports an error on each wake, which the command must not pass on as its own
    // answer.
    auto taskbar = std::make_shared<taskbar::TaskbarLabels>(
        []() -> tl::expected<void, std::string> { return tl::unexpected(std::string("Invalid window handle.")); });
    h.app->state->manage(taskbar);

    // Without a tray menu as well: the taskbar still takes the texts.
    auto answer = h.call("set_tray_labels", kTaskbarLabelsArgs);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    // The texts are kept although the wake failed, so a failed wake does not undo the store.
    EXPECT_EQ(taskbar->texts().next, "Suiv");
}

}  // namespace
}  // namespace larkspin
