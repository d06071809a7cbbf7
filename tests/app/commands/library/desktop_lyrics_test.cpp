// The desktop lyrics window's status answer.
#include <gtest/gtest.h>

#include "app/lyrics/desktop_lyrics_state.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/commands/harness.hpp"
#include "platform/context/window_config.hpp"
#include "platform/framework/windows.hpp"
#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/duplicate/duplicate_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/video/video_commands.hpp"

namespace larkspin::test {
namespace {

// Checks that the lyrics status depends on the window registry first and on the stored lock flag
// second. The test calls the same command in four situations: no registry, a registry with another
// window, the lyrics window present and locked, and then unlocked. The registry and the flag are
// changed directly between the calls, so each answer shows that the command reads the current
// state.
TEST(DesktopLyricsStatus, OpenAndLockedOnlyWhileTheWindowExists) {
    CommandHarness h;
    commands::register_desktop_lyrics_commands(h.table);
    commands::register_dropped_import_commands(h.table);
    commands::register_duplicate_commands(h.table);
    commands::register_library_edit_commands(h.table);
    commands::register_library_folder_commands(h.table);
    commands::register_library_folder_list_commands(h.table);
    commands::register_library_import_commands(h.table);
    commands::register_library_media_commands(h.table);
    commands::register_track_trash_commands(h.table);
    commands::register_video_commands(h.table);
    auto window_state = std::make_shared<lyrics::DesktopLyricsState>();
    // Set before any window exists, so the first two answers prove that a closed window hides the
    // flag.
    window_state->locked = true;
    h.app->state->manage(window_state);

    // No window registry, then one without the lyrics window: closed, whatever the flag.
    EXPECT_TRUE(Succeeds(h.call("desktop_lyrics_status"), R"({"open":false,"locked":false,"wayland":false})"));
    h.app->windows = std::make_shared<framework::Windows>();
    context::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(h.app->windows->create(main));
    EXPECT_TRUE(Succeeds(h.call("desktop_lyrics_status"), R"({"open":false,"locked":false,"wayland":false})"));

    context::WindowConfig window;
    // The label is what identifies the lyrics window; the window labelled "main" did not count as
    // open.
    window.label = "lyrics";
    ASSERT_TRUE(h.app->windows->create(window));
    EXPECT_TRUE(Succeeds(h.call("desktop_lyrics_status"), R"({"open":true,"locked":true,"wayland":false})"));
    // The managed state shares this object, so the next call sees the change without registering
    // anything again.
    window_state->locked = false;
    EXPECT_TRUE(Succeeds(h.call("desktop_lyrics_status"), R"({"open":true,"locked":false,"wayland":false})"));
}

}  // namespace
}  // namespace larkspin::test
