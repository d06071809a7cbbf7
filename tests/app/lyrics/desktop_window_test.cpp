// The desktop lyrics window through its commands and the tray, with the
// program's own window-event wiring: its placement, the lock, the state event,
// the user's close and the wait for a window that is still closing.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

#include "app/commands/library/library_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/lyrics/desktop_lyrics_state.hpp"
#include "app/lyrics/desktop_window.hpp"
#include "app/preferences/window_bounds.hpp"
#include "app/startup/shell_setup.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"
#include "app/startup/tray.hpp"
#include "app/commands/harness.hpp"
#include "core/base/clock.hpp"
#include "platform/framework/window_surface.hpp"
#include "platform/framework/windows.hpp"
#include "platform/tray/tray_menu.hpp"
#include "support/active_profile.hpp"
#include "support/wait.hpp"
#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/duplicate/duplicate_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/video/video_commands.hpp"

namespace larkspin::test {
namespace {

namespace dl = lyrics::desktop_lyrics;

class DesktopWindowTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_desktop_lyrics_window_commands(h.table);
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
        h.app->state->manage(state);
        h.app->windows = std::make_shared<framework::Windows>();
        // The tray, the window state and the window-event wiring, as start-up makes them.
        // The compiled-in context: the tray shows its icon.
        static constexpr assets::AssetTable kNoAssets({}, {}, {});
        auto context = context::build_app_context(kNoAssets, {"/nonexistent/share", "/nonexistent/state"});
        ASSERT_TRUE(context) << context.error();
        h.app->context = *context;
        ASSERT_TRUE(startup::install_shell_services(*h.app));
        window_state = h.app->state->try_get<lyrics::DesktopLyricsState>();
        ASSERT_TRUE(window_state);
    }
    std::vector<std::string> state_events() {
        std::vector<std::string> out;
        for (const auto& e : h.take_events())
            if (e.name == "desktop-lyrics:state") out.push_back(e.payload_json);
        return out;
    }
    framework::WindowRecord window() { return h.app->windows->get("lyrics").value_or(framework::WindowRecord{}); }
    std::string tray_marks() {
        auto items = h.app->state->try_get<tray::TrayMenuItems>();
        const auto shown = items->item("desktop_lyrics");
        const auto lock = items->item("desktop_lyrics_lock");
        return std::string(shown->checked ? "shown" : "hidden") + (lock->enabled ? " lockable" : "") +
               (lock->checked ? " locked" : "");
    }
    void store(const preferences::MiniPlayerBounds& bounds) {
        ASSERT_TRUE(preferences::store_bounds(state->app_pool(), preferences::BoundsWindow::DesktopLyrics, bounds));
    }

    CommandHarness h;
    std::shared_ptr<lyrics::DesktopLyricsState> window_state;
};

constexpr const char* kOpenUnlocked = R"({"open":true,"locked":false,"wayland":false})";
constexpr const char* kOpenLocked = R"({"open":true,"locked":true,"wayland":false})";
constexpr const char* kClosed = R"({"open":false,"locked":false,"wayland":false})";

TEST_F(DesktopWindowTest, OpenLockAndCloseAreBroadcastAndMarkedInTheTray) {
    h.app->windows->set_monitors(std::vector<framework::Monitor>{{0, 0, 1920, 1080, 1}}, 0);
    EXPECT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    const auto opened = window();
    EXPECT_EQ(opened.page, "index.html?lyrics=1");
    EXPECT_EQ(opened.title, "Larkspin");
    EXPECT_EQ(opened.bounds, (framework::WindowBounds{580, 790, 760, 170}));
    EXPECT_EQ(opened.min_size, (context::LogicalSize{320, 90}));
    EXPECT_EQ(state_events(), std::vector<std::string>{kOpenUnlocked});
    EXPECT_EQ(tray_marks(), "shown lockable");

    EXPECT_TRUE(Succeeds(h.call("set_desktop_lyrics_locked", R"({"locked":true})"), "null"));
    EXPECT_TRUE(window().ignores_mouse);
    EXPECT_TRUE(Succeeds(h.call("desktop_lyrics_status"), kOpenLocked));
    EXPECT_EQ(state_events(), std::vector<std::string>{kOpenLocked});
    EXPECT_EQ(tray_marks(), "shown lockable locked");

    // Opening an open window shows it and tells its state again; no second window.
    EXPECT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    EXPECT_EQ(h.app->windows->list().size(), 1U);
    EXPECT_EQ(state_events(), std::vector<std::string>{kOpenLocked});

    EXPECT_TRUE(Succeeds(h.call("close_desktop_lyrics"), "null"));
    EXPECT_FALSE(h.app->windows->get("lyrics"));
    EXPECT_EQ(state_events(), std::vector<std::string>{kClosed});
    EXPECT_EQ(tray_marks(), "hidden");
    EXPECT_FALSE(window_state->closing.load());

    // A new window starts unlocked.
    EXPECT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    EXPECT_TRUE(Succeeds(h.call("desktop_lyrics_status"), kOpenUnlocked));
}

// The tray's lock entry changes the window before the menu's handler returns,
// as play and pause do; only opening the window waits off the loop.
TEST_F(DesktopWindowTest, TheTraysLockEntryTakesEffectAtOnce) {
    h.app->windows->set_monitors(std::vector<framework::Monitor>{{0, 0, 1920, 1080, 1}}, 0);
    ASSERT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    tray::on_menu_event(*h.app, "desktop_lyrics_lock");
    EXPECT_TRUE(window().ignores_mouse);
    tray::on_menu_event(*h.app, "desktop_lyrics_lock");
    EXPECT_FALSE(window().ignores_mouse);
}

// A window layer that hands each window it makes to `on_open` first.
struct MakingSurface final : framework::WindowSurface {
    std::function<void()> on_open;
    void set_reports(framework::WindowReports*) override {}
    void open(const context::WindowConfig&) override {
        if (on_open) on_open();
    }
    void show(std::string_view) override {}
    void hide(std::string_view) override {}
    void focus(std::string_view) override {}
    void set_title(std::string_view, std::string) override {}
    void set_bounds(std::string_view, const framework::WindowBounds&) override {}
    void set_minimized(std::string_view, bool) override {}
    void set_ignore_mouse(std::string_view, bool) override {}
    void close(std::string_view) override {}
    void attach(framework::ViewLink) override {}
};

// The tray's lock entry chosen while the window is being made (its record is
// there, the open has not returned): the new window's unlocked start must not
// undo the lock, nor leave the window ignoring the mouse while the lock is off.
TEST_F(DesktopWindowTest, ALockChosenWhileTheWindowIsBeingMadeHolds) {
    h.app->windows->set_monitors(std::vector<framework::Monitor>{{0, 0, 1920, 1080, 1}}, 0);
    auto surface = std::make_shared<MakingSurface>();
    h.app->windows->use_surface(surface);
    std::future<void> locking;
    surface->on_open = [&] {
        locking = std::async(std::launch::async, [&] { tray::on_menu_event(*h.app, "desktop_lyrics_lock"); });
        // Time for the lock to come in before the open goes on; a lock that waits
        // for the open to finish is as right, and then this wait runs out.
        (void)locking.wait_for(std::chrono::milliseconds(200));
    };
    ASSERT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    ASSERT_TRUE(locking.valid());
    locking.get();
    EXPECT_TRUE(window_state->locked.load());
    EXPECT_TRUE(window().ignores_mouse);
    EXPECT_EQ(tray_marks(), "shown lockable locked");
    const auto told = state_events();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), kOpenLocked);
}

TEST_F(DesktopWindowTest, StoredBoundsAreUsedOnlyOnAnAttachedMonitorAndNeverBelowTheMinimum) {
    h.app->windows->set_monitors(std::vector<framework::Monitor>{{0, 0, 3840, 2160, 2}}, 0);
    store({100, 200, 100, 50});
    ASSERT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    EXPECT_EQ(window().bounds, (framework::WindowBounds{100, 200, 320, 90}));
    ASSERT_TRUE(Succeeds(h.call("close_desktop_lyrics"), "null"));

    // 79 logical pixels on the monitor (1920 wide at scale 2) are not enough.
    store({1841, 200, 400, 200});
    ASSERT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    EXPECT_EQ(window().bounds, (framework::WindowBounds{580, 790, 760, 170}));
    ASSERT_TRUE(Succeeds(h.call("close_desktop_lyrics"), "null"));

    // Without a monitor list nothing counts as visible, and without a primary the
    // framework centres the window.
    h.app->windows->set_monitors(std::nullopt, std::nullopt);
    store({100, 200, 400, 200});
    ASSERT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    EXPECT_TRUE(window().centred);
    EXPECT_EQ(window().bounds, (framework::WindowBounds{0, 0, 760, 170}));
}

TEST_F(DesktopWindowTest, TheUsersCloseResetsTheLockAndTheTrayTogglesFollowTheWindow) {
    h.app->windows->set_monitors(std::vector<framework::Monitor>{{0, 0, 1920, 1080, 1}}, 0);
    // The lock item without a window leaves everything unlocked.
    tray::on_menu_event(*h.app, "desktop_lyrics_lock");
    ASSERT_TRUE(wait_until([&] { return !state_events().empty(); }));
    EXPECT_FALSE(window_state->locked.load());

    tray::on_menu_event(*h.app, "desktop_lyrics");
    ASSERT_TRUE(wait_until([&] { return h.app->windows->get("lyrics").has_value(); }));
    tray::on_menu_event(*h.app, "desktop_lyrics_lock");
    ASSERT_TRUE(wait_until([&] { return window_state->locked.load(); }));
    state_events();

    EXPECT_TRUE(h.app->windows->request_close("lyrics"));
    EXPECT_FALSE(window_state->locked.load());
    EXPECT_EQ(state_events(), std::vector<std::string>{kClosed});

    tray::on_menu_event(*h.app, "desktop_lyrics");
    ASSERT_TRUE(wait_until([&] { return h.app->windows->get("lyrics").has_value(); }));
    tray::on_menu_event(*h.app, "desktop_lyrics");
    ASSERT_TRUE(wait_until([&] { return !h.app->windows->get("lyrics").has_value(); }));
}

TEST_F(DesktopWindowTest, OpeningWaitsForAClosingWindowAtMostThreeSeconds) {
    ASSERT_TRUE(Succeeds(h.call("open_desktop_lyrics"), "null"));
    clock::ScopedTestClock now(10'000);
    // A window whose close was asked but that has not gone yet.
    window_state->closing.store(true);
    auto waiting = std::async(std::launch::async, [&] { return dl::open_window(*h.app); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    now.advance(3'001);
    auto refused = waiting.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "desktop lyrics: the previous window is still closing");

    // Its destruction during the wait lets the open go on with a new window.
    auto reopened = std::async(std::launch::async, [&] { return dl::open_window(*h.app); });
    EXPECT_EQ(reopened.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(h.app->windows->close("lyrics"));
    EXPECT_TRUE(reopened.get());
    EXPECT_TRUE(h.app->windows->get("lyrics"));
}

}  // namespace
}  // namespace larkspin::test
