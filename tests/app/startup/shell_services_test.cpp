// The shell's services in process: the splash hand-off and the main-window reveal,
// window placement checks, web-view memory targets, the tray and its commands, and
// the unreachable-folder record.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <optional>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <thread>

#include "app/commands/command_groups.hpp"
#include "core/base/clock.hpp"
#include "app/dispatch/command_table.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/startup/quit_gate.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/state/ready.hpp"
#include "app/startup/run_events.hpp"
#include "app/startup/shell_setup.hpp"
#include "app/lyrics/desktop_lyrics_state.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"
#include "app/startup/splash_reveal.hpp"
#include "app/startup/tray.hpp"
#include "app/state/unreachable_folders.hpp"
#include "app/startup/window.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/framework/windows.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/tray/tray_menu.hpp"
#include "platform/webview_memory/memory_target.hpp"
#include "app/base/paths.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "support/call_capture.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

// The compiled-in context, icon and all, without interface assets.
std::shared_ptr<framework::AppContext> compiled_context() {
    // Static storage keeps this table alive after the function returns, so a context that refers
    // to it instead of copying it stays valid for the whole test.
    static constexpr assets::AssetTable kNoAssets({}, {}, {});
    auto context = context::build_app_context(kNoAssets, {"/nonexistent/share", "/nonexistent/state"});
    // EXPECT_TRUE records a failed build and lets the function go on, which is why the return
    // below tests the result again and hands back null instead of dereferencing an error.
    EXPECT_TRUE(context) << context.error();
    return context ? *context : nullptr;
}

// Builds an app handle from fresh parts, so windows, events and managed state do not carry over
// from one test to the next. The flags leave out the main window or the splash for the tests that
// check what happens without them. The handle is shared because the splash task and the command
// calls are given the same pointer.
std::shared_ptr<framework::AppHandle> make_app(bool with_main = true, bool with_splash = true) {
    auto app = std::make_shared<framework::AppHandle>();
    app->events = framework::EventBus::create();
    app->state = std::make_shared<framework::ManagedState>();
    app->main_loop = std::make_shared<framework::MainLoop>();
    app->runtime = std::make_shared<runtime::Runtime>(2, 2);
    app->windows = std::make_shared<framework::Windows>();
    app->context = compiled_context();
    if (with_main) {
        context::WindowConfig main;
        main.label = "main";
        // Main starts hidden, so a later visible main proves that something revealed it. The
        // memory target tests also rely on this to have a window that was never shown.
        main.visible = false;
        app->windows->create(main);
    }
    if (with_splash) {
        context::WindowConfig splash;
        splash.label = "splashscreen";
        splash.page = "splash.html";
        app->windows->create(splash);
    }
    return app;
}

// Polls the predicate every 5 ms on the test's thread until it holds or the limit passes. The last
// call after the deadline gives a condition that came true during the final sleep its chance, and
// means the predicate runs at least once even with a limit of zero.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// A finished reveal needs all of it: main exists, is visible and has focus, and the splash is
// gone. Checking visibility alone would accept a hand-off that stopped halfway.
bool main_shown(const framework::AppHandle& app) {
    auto main = app.windows->get("main");
    return main && main->visible && main->focused && !app.windows->get("splashscreen");
}

TEST(SplashHandoff, KeepsOnePermitAndLosesNothingOnCancel) {
    ready::SplashHandoff notifier;
    int woken = 0;
    // A report before anyone waits is kept, but only one.
    notifier.signal_ready();
    notifier.signal_ready();
    // A stored permit is used up inside the call: the callback has run by the time wait_ready
    // returns, and the id is 0 because nothing is left to cancel.
    EXPECT_EQ(notifier.wait_ready([&] { ++woken; }), 0u);
    EXPECT_EQ(woken, 1);
    // The two early reports made only one permit and the first wait took it, so this wait is
    // registered under a nonzero id and its callback stays silent.
    const auto id = notifier.wait_ready([&] { ++woken; });
    EXPECT_NE(id, 0u);
    EXPECT_EQ(woken, 1);

    // A cancelled wait takes nothing: the next report is stored for the next wait.
    EXPECT_TRUE(notifier.cancel(id));
    // cancel answers whether it removed a waiting entry, so a second cancel of the same id is
    // false.
    EXPECT_FALSE(notifier.cancel(id));
    notifier.signal_ready();
    EXPECT_EQ(woken, 1);
    // woken goes from 1 to 2 here and not at the signal above. Had the cancelled wait still been
    // registered, the signal would have woken it and left no permit for this one.
    notifier.wait_ready([&] { ++woken; });
    EXPECT_EQ(woken, 2);
}

TEST(SplashHandoff, TheWaitEndsReadyOrTimedOutAndNoSignalIsLost) {
    boost::asio::io_context io;
    std::optional<ready::ReadyOutcome> outcome;
    // Writes through a reference to outcome, so outcome has to be reset before each further wait;
    // otherwise a result left from the previous part could satisfy the next check.
    const auto record = [&outcome](ready::ReadyOutcome o) { outcome = o; };

    // Reported twice before the wait: ready at once, and no permit left after it.
    ready::SplashHandoff early;
    early.signal_ready();
    early.signal_ready();
    // The io_context has not run yet when outcome is checked, so a stored report has to complete
    // the wait inside this call. The nonzero id two lines down then shows that the permit was
    // spent.
    ready::wait_ready_or_timeout(io, early, 10s, record);
    EXPECT_EQ(outcome, ready::ReadyOutcome::Ready);
    EXPECT_NE(early.wait_ready([] {}), 0u);

    // Never reported: timed out, not before the limit; a later report is stored.
    ready::SplashHandoff silent;
    outcome.reset();
    // Taken before the timer is armed, so the measured time covers the full wait and the check for
    // at least 30 ms cannot fail through a late start of the measurement.
    const auto began = std::chrono::steady_clock::now();
    ready::wait_ready_or_timeout(io, silent, 30ms, record);
    io.restart();
    // run_for returns as soon as no work is left, so this takes about 30 ms in practice; the 2 s
    // is only an upper bound.
    io.run_for(2s);
    EXPECT_EQ(outcome, ready::ReadyOutcome::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 30ms);
    silent.signal_ready();
    int woken = 0;
    // An id of 0 shows that the timed-out wait withdrew its registration. If it had stayed, it
    // would have swallowed the report above and this wait would have been queued with a nonzero
    // id.
    EXPECT_EQ(silent.wait_ready([&woken] { ++woken; }), 0u);
    EXPECT_EQ(woken, 1);

    // Reported while waiting: ready, and the timer does not hold the runtime.
    ready::SplashHandoff later;
    outcome.reset();
    ready::wait_ready_or_timeout(io, later, 10s, record);
    // Posted instead of called, so the report arrives while the loop is running and the wait is
    // already registered.
    boost::asio::post(io, [&later] { later.signal_ready(); });
    // The previous run ended for lack of work, which leaves the io_context stopped. Without
    // restart the next run_for would return at once and the posted report would never be handled.
    io.restart();
    const auto ran = std::chrono::steady_clock::now();
    io.run_for(5s);
    EXPECT_EQ(outcome, ready::ReadyOutcome::Ready);
    // A 10 s timer still pending would keep run_for busy for its full 5 s. Finishing under 2 s
    // shows that the report cancelled the timer.
    EXPECT_LT(std::chrono::steady_clock::now() - ran, 2s);
}

TEST(SplashReveal, ReadyReportRevealsAtOnce) {
    auto app = make_app();
    ready::SplashHandoff notifier;
    // The timings are the longest wait for a report, the pause between reveal attempts and the
    // number of attempts. The 10 s wait is longer than the 2 s allowed below, so a reveal by
    // timeout cannot make this test pass.
    setup::splash_reveal(app, notifier, setup::Session::WithDisplay, setup::RevealTimings{10s, 10ms, 10});
    // Gives a reveal that does not wait for the report time to show itself; without the pause the
    // check below could pass merely because the task had not started.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(app->windows->get("main")->visible);
    notifier.signal_ready();
    EXPECT_TRUE(eventually([&] { return main_shown(*app); }, 2s));
    app->runtime->shutdown();
}

TEST(SplashReveal, HeadlessRevealsWithoutWaitingForAReport) {
    auto app = make_app();
    ready::SplashHandoff notifier;
    // The notifier is never signalled and the limit is 10 s, so a reveal within 2 s can only come
    // from the headless path skipping the wait.
    setup::splash_reveal(app, notifier, setup::Session::Headless, setup::RevealTimings{10s, 10ms, 10});
    EXPECT_TRUE(eventually([&] { return main_shown(*app); }, 2s));
    app->runtime->shutdown();
}

TEST(SplashReveal, ReportBeforeTheWaitAndTimeoutBothReveal) {
    auto early = make_app();
    ready::SplashHandoff stored;
    stored.signal_ready();
    setup::splash_reveal(early, stored, setup::Session::WithDisplay, setup::RevealTimings{10s, 10ms, 10});
    EXPECT_TRUE(eventually([&] { return main_shown(*early); }, 2s));
    early->runtime->shutdown();

    // Never reported: revealed when the wait runs out.
    auto silent = make_app();
    ready::SplashHandoff never;
    // Here the wait is 50 ms, well inside the 2 s limit, so the timeout itself has to bring the
    // reveal.
    setup::splash_reveal(silent, never, setup::Session::WithDisplay, setup::RevealTimings{50ms, 10ms, 10});
    EXPECT_TRUE(eventually([&] { return main_shown(*silent); }, 2s));
    // A report after the timeout finds no waiter and changes nothing.
    never.signal_ready();
    silent->runtime->shutdown();
}

TEST(SplashReveal, WithoutAMainWindowGivesUpAfterItsAttempts) {
    auto& log = test::LogCapture::instance();
    constexpr std::string_view kRetry = "larkspin_lib::startup::setup: splash handoff: reveal attempt failed, retrying";
    constexpr std::string_view kGaveUp =
        "larkspin_lib::startup::setup: splash handoff: exhausted 10 reveal attempts, user is likely stuck on splash";
    // The log capture is one instance shared by the process, so the test compares counts with
    // those taken before it started instead of expecting absolute numbers.
    const auto retries_before = log.count(kRetry);
    const auto gave_up_before = log.count(kGaveUp);
    auto app = make_app(false, true);
    ready::SplashHandoff notifier;
    // The report is stored beforehand, so the attempts begin without waiting and the 10 s limit
    // plays no part.
    notifier.signal_ready();
    setup::splash_reveal(app, notifier, setup::Session::WithDisplay, setup::RevealTimings{10s, 20ms, 4});
    // Four attempts 20 ms apart; the splash stays since the reveal never succeeds.
    EXPECT_TRUE(eventually([&] { return log.count(kGaveUp) == gave_up_before + 1; }, 2s)) << log.text();
    // The give-up record comes after the last attempt, so once it is seen the retry count is
    // final. The fourth attempt logs a retry record too, hence 4 and not 3.
    EXPECT_EQ(log.count(kRetry), retries_before + 4);
    EXPECT_TRUE(app->windows->get("splashscreen"));
    app->runtime->shutdown();
}

// The process's notifier outlives the runtime; a wait it never answered must
// not keep the task, whose timers belong to that runtime, past the runtime's end.
TEST(SplashReveal, AnUnansweredWaitEndsWithTheRuntime) {
    // Declared before the app, so it is destroyed after it, which matches the order of lifetimes
    // described above.
    ready::SplashHandoff notifier;
    auto app = make_app();
    const std::weak_ptr<framework::AppHandle> weak_app = app;
    setup::splash_reveal(app, notifier, setup::Session::WithDisplay, setup::RevealTimings{10s, 10ms, 10});
    // The pending task holds a shared pointer to the app. Shutdown has to drop that task, so that
    // the reset below releases the last reference; a task kept alive by the notifier's callback
    // would leave weak_app unexpired.
    app->runtime->shutdown();
    app.reset();
    EXPECT_TRUE(weak_app.expired());
}

TEST(Window, BoundsVisibleNeedsEightyPixelsOfOverlap) {
    // Monitors are given as x, y, width, height and scale. For the edge case at 1840, 1000 the
    // window is cut off at 1920 and 1080, leaving 1920 - 1840 = 80 by 1080 - 1000 = 80 pixels;
    // starting at 1841 leaves 79 and fails.
    const std::vector<window::Monitor> one{{0, 0, 1920, 1080, 1}};
    // At scale 2 this screen measures 1920 by 1080 in logical units, so the same bounds again
    // overlap it by exactly 80 by 80.
    const std::vector<window::Monitor> scaled{{0, 0, 3840, 2160, 2}};
    // Stands for a monitor whose geometry cannot be compared. The last case expects such bounds to
    // count as visible, like unknown monitors, whereas a known but empty monitor list means not
    // visible.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        framework::WindowBounds bounds;
        std::optional<std::vector<window::Monitor>> monitors;
        bool visible;
    };
    const Case cases[] = {
        {{-5000, 0, 1200, 800}, one, false},
        {{100, 100, 1200, 800}, one, true},
        {{1840, 1000, 500, 500}, one, true},   // exactly 80 x 80
        {{1841, 1000, 500, 500}, one, false},  // 79 wide
        {{1840, 1000, 500, 500}, scaled, true},
        {{100, 100, 1200, 800}, std::vector<window::Monitor>{}, false},
        {{-5000, 0, 1200, 800}, std::nullopt, true},  // monitors unknown
        {{100, 100, 1200, 800}, std::vector<window::Monitor>{{nan, 0, 1920, 1080, 1}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window::bounds_visible(c.bounds, c.monitors), c.visible)
            << c.bounds.x << "," << c.bounds.y << " " << c.bounds.width << "x" << c.bounds.height;
    }
}

// The kind is accepted but only the main window's presence decides; a success
// clears the fallback flag that a failed start-up apply set.
TEST(Window, ApplyChromeNeedsOnlyTheMainWindow) {
    auto none = make_app(false, true);
    const auto refused = window::apply_chrome(*none, preferences::WindowChrome::App);
    // Fatal on purpose of the next line: error() may only be read when the result holds an error.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "window chrome: no main window");

    // The flag belongs to the process and not to an app handle. It is raised first so that the
    // check below sees the successful call clear it.
    preferences::set_chrome_fell_back(true);
    auto app = make_app(true, true);
    auto& logs = test::LogCapture::instance();
    const auto applied_before = logs.count("chrome applied");
    EXPECT_TRUE(window::apply_chrome(*app, preferences::WindowChrome::Adwaita));
    EXPECT_FALSE(preferences::chrome_fell_back());
    // The window keeps the decorations it was built with: no record may say otherwise.
    EXPECT_EQ(logs.count("chrome applied"), applied_before);
}

// The stored placement of "main": a usable size always, the position only where
// the window still shows on a monitor, and nothing for a record that does not
// parse or has no size.
TEST(Window, RestorePutsBackAUsableSizeAndAPlaceThatShows) {
    test::TempDir tmp;
    // The data root has to be seeded before AppState::build, which opens the state on that same
    // directory.
    const auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
    ASSERT_TRUE(seeded) << seeded.error();
    auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
    ASSERT_TRUE(built) << built.error().to_string();
    const std::shared_ptr<AppState> state = std::move(*built);
    // Replaces the one stored row, so each case overwrites the record of the case before. The
    // assertion inside returns from this lambda only, not from the test.
    const auto store = [&](const std::string& text) {
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute("INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at)"
                             " VALUES ('main_window.bounds', ?, 'json', 1)",
                             text);
        });
        ASSERT_TRUE(done) << done.error().message;
    };

    struct Case {
        const char* stored;
        // Only width and height are read from this value; its x and y are fillers. The first case,
        // stored at x -5000, therefore expects 1200 by 800 at the position the window already had.
        std::optional<framework::WindowBounds> size;   // none: the size stays
        std::optional<framework::WindowBounds> place;  // none: the position stays
    };
    const Case cases[] = {
        {R"({"x":-5000,"y":0,"width":1200,"height":800})", framework::WindowBounds{0, 0, 1200, 800}, std::nullopt},
        {R"({"x":100,"y":50,"width":1200,"height":800})", std::nullopt, framework::WindowBounds{100, 50, 1200, 800}},
        {R"({"x":1840,"y":1000,"width":500,"height":500})", std::nullopt, framework::WindowBounds{1840, 1000, 500, 500}},
        {R"({"x":100,"y":50,"width":0,"height":800})", std::nullopt, std::nullopt},
        {"not json", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new window for each case, so a placement restored by one case cannot pass for the
        // result of the next. The database state is shared, since only the stored row changes.
        auto app = make_app(true, false);
        app->state->manage(state);
        app->windows->set_monitors(std::vector<window::Monitor>{{0, 0, 1920, 1080, 1}}, 0);
        const auto before = app->windows->get("main")->bounds;
        store(c.stored);
        window::restore_main_window(*app);
        auto want = before;
        if (c.size) want.width = c.size->width, want.height = c.size->height;
        // Replaces all four numbers, so a case with a place also expects the stored size and can
        // leave size empty.
        if (c.place) want = *c.place;
        EXPECT_EQ(app->windows->get("main")->bounds, want);
        app->runtime->shutdown();
    }
}

TEST(Window, SplashHandOffAndReveal) {
    auto none = make_app(false, true);
    // Without a main window the hand-off reports false; this is the failure that the splash reveal
    // answers with another attempt.
    EXPECT_FALSE(window::finish_splash_handoff(*none));
    window::reveal_main_window(*none);  // nothing to reveal, no failure

    auto app = make_app(true, false);  // the user closed the splash already
    EXPECT_TRUE(window::finish_splash_handoff(*app));
    EXPECT_TRUE(app->windows->get("main")->visible);
    app->windows->hide("main");
    // Hidden and minimized together, so the reveal has to undo both and also give the window
    // focus; showing it alone would leave it minimized.
    app->windows->set_minimized("main", true);
    window::reveal_main_window(*app);
    EXPECT_TRUE(app->windows->get("main")->visible);
    EXPECT_FALSE(app->windows->get("main")->minimized);
    EXPECT_TRUE(app->windows->get("main")->focused);
}

// update_state returns whether the caller has to send the target to the web view. Repeating the
// stored state gives false, a change gives true, so Normal, Normal, Low, Low, Normal answers true,
// false, true, false, true.
TEST(MemoryTarget, DecisionsSendOnlyChanges) {
    webview_memory::MemoryTargetState table;
    using webview_memory::TargetState;
    // Never shown: a low decision is neither kept nor sent.
    EXPECT_FALSE(table.update_state("mini", TargetState::Low));
    EXPECT_FALSE(table.has("mini"));
    EXPECT_TRUE(table.update_state("mini", TargetState::Normal));
    EXPECT_FALSE(table.update_state("mini", TargetState::Normal));
    EXPECT_TRUE(table.update_state("mini", TargetState::Low));
    EXPECT_FALSE(table.update_state("mini", TargetState::Low));
    EXPECT_TRUE(table.update_state("mini", TargetState::Normal));
    // A failure makes the next decision apply again.
    EXPECT_TRUE(table.update_state("mini", TargetState::Failed));
    EXPECT_TRUE(table.update_state("mini", TargetState::Normal));
    // For a label without an entry, a failure creates none, so the table does not start tracking a
    // window that never had a target.
    EXPECT_TRUE(table.update_state("other", TargetState::Failed));
    EXPECT_FALSE(table.has("other"));

    auto app = make_app();
    webview_memory::MemoryTargetState windows;
    // The hidden main window calls for the low target, which is dropped because the table has no
    // entry for it yet. Only after it has been shown once does hiding it record Low.
    webview_memory::apply_target(*app, "main", windows);  // hidden since created
    EXPECT_FALSE(windows.has("main"));
    app->windows->show("main");
    webview_memory::apply_target(*app, "main", windows);
    EXPECT_EQ(windows.get("main"), TargetState::Normal);
    app->windows->hide("main");
    webview_memory::apply_target(*app, "main", windows);
    EXPECT_EQ(windows.get("main"), TargetState::Low);
}

TEST(MemoryTarget, MinimizedIsIdleAndAGoneWindowIsTriedAgain) {
    using webview_memory::TargetState;
    auto& log = test::LogCapture::instance();
    const auto applied_before = log.count("webview memory target applied");
    auto app = make_app();
    context::WindowConfig mini;
    mini.label = "mini";
    mini.visible = true;
    app->windows->create(mini);
    webview_memory::MemoryTargetState windows;
    webview_memory::apply_target(*app, "mini", windows);
    EXPECT_EQ(windows.get("mini"), TargetState::Normal);
    // Minimized but still visible: lowered.
    app->windows->set_minimized("mini", true);
    webview_memory::apply_target(*app, "mini", windows);
    EXPECT_EQ(windows.get("mini"), TargetState::Low);
    app->windows->set_minimized("mini", false);
    webview_memory::apply_target(*app, "mini", windows);
    EXPECT_EQ(windows.get("mini"), TargetState::Normal);
    // Lowered, then gone: the normal target reaches no web view, so it stays to be
    // tried again.
    app->windows->hide("mini");
    webview_memory::apply_target(*app, "mini", windows);
    app->windows->close("mini");
    webview_memory::apply_target(*app, "mini", windows);
    EXPECT_EQ(windows.get("mini"), TargetState::Failed);
    // The second call matters: Failed differs from the wanted Normal, so the change is tried and
    // fails again instead of being taken as already done.
    webview_memory::apply_target(*app, "mini", windows);
    EXPECT_EQ(windows.get("mini"), TargetState::Failed);
    EXPECT_EQ(log.count("webview memory target applied"), applied_before);
    // One record for each of the two calls made after the window was closed; the calls before that
    // add none.
    EXPECT_EQ(log.count("webview unavailable for memory target"), 2u);
}

// What the user does to a desktop window reaches the memory target as the
// surface reports it: minimizing lowers it, restoring raises it again.
TEST(MemoryTarget, FollowsTheDesktopWindowsReports) {
    using webview_memory::TargetState;
    auto app = make_app();
    context::WindowConfig mini;
    mini.label = "mini";
    mini.visible = true;
    app->windows->create(mini);
    // Connects the window reports to the memory target. From here on the test only sends reports
    // and never calls apply_target itself.
    startup::install_shell_services(*app);
    // This table is shared by the process, unlike the local ones in the tests above, because the
    // installed services write to it.
    auto& table = webview_memory::process_table();
    app->windows->window_focused("mini", true);
    EXPECT_EQ(table.get("mini"), TargetState::Normal);
    ASSERT_TRUE(table.has("mini"));
    app->windows->window_minimized("mini", true);
    EXPECT_EQ(table.get("mini"), TargetState::Low);
    app->windows->window_minimized("mini", false);
    EXPECT_EQ(table.get("mini"), TargetState::Normal);
    app->windows->window_minimized("mini", true);
    // A report that has nothing to do with minimizing must not raise the target: the decision
    // follows the window's present state, not the kind of report.
    app->windows->window_moved("mini", framework::WindowBounds{10, 10, 400, 120});
    EXPECT_EQ(table.get("mini"), TargetState::Low);
    app->windows->window_minimized("mini", false);
    // Takes the listener off before the app is torn down, so no later window report reaches the
    // installed services.
    app->windows->set_lifecycle_listener({});
    app->runtime->shutdown();
}

struct ShellCommands : ::testing::Test {
    std::shared_ptr<framework::AppHandle> app = make_app();
    dispatch::CommandTable table = commands::build_command_table();

    // Runs a command by name through the real table and waits up to 5 s for the reply. A command
    // that never answers yields a failed reply with a text no test expects, so the test fails
    // instead of hanging.
    framework::Reply call(std::string name, std::string payload = "{}") {
        test::ReplyCapture capture;
        EXPECT_TRUE(dispatch::invoke_handler(table, test::make_call(std::move(name), std::move(payload), app, capture)));
        return capture.wait(std::chrono::seconds(5)).value_or(framework::Reply{false, "<no reply>"});
    }
    // Runs before the members are destroyed, so the runtime has stopped by the time the command
    // table and the app go away.
    ~ShellCommands() override { app->runtime->shutdown(); }
};

constexpr const char* kLabels =
    R"({"labels":{"playPause":"Lecture","previous":"Préc","next":"Suiv","desktopLyrics":"Paroles",)"
    R"("desktopLyricsLock":"Verrouiller","show":"Ouvrir","quit":"Quitter","play":"Lire","pause":""}})";

TEST_F(ShellCommands, TrayLabels) {
    // Without a tray the labels are accepted and nothing happens.
    EXPECT_EQ(call("set_tray_labels", kLabels).json, "null");

    ASSERT_TRUE(tray::build_tray(*app));
    // build_tray puts the menu items into the managed state, and set_tray_labels finds them there;
    // that is why the same call had no effect before the tray was built.
    auto items = app->state->try_get<tray::TrayMenuItems>();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->entries().size(), 10u);
    EXPECT_EQ(items->item("show")->label, "Open Larkspin");

    auto missing = call("set_tray_labels",
                        R"({"labels":{"playPause":"a","previous":"b","next":"c","desktopLyrics":"d",)"
                        R"("desktopLyricsLock":"e","show":"f","quit":"g","play":"h"}})");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.json.find("pause"), std::string::npos) << missing.json;
    // The request had eight of the nine labels and was refused as a whole: the items keep their
    // built-in text, with none of the valid labels applied.
    EXPECT_EQ(items->item("play_pause")->label, "Play / Pause");

    EXPECT_EQ(call("set_tray_labels", kLabels).json, "null");
    EXPECT_EQ(items->item("play_pause")->label, "Lecture");
    EXPECT_EQ(items->item("quit")->label, "Quitter");
    const auto entries = items->entries();
    EXPECT_TRUE(entries[3].id.empty() && entries[3].label.empty());  // separators untouched
}

TEST_F(ShellCommands, TrayChecksAndActions) {
    ASSERT_TRUE(tray::build_tray(*app));
    auto items = app->state->try_get<tray::TrayMenuItems>();
    ASSERT_TRUE(items);
    // The lock entry is unavailable until desktop lyrics are on. Syncing with both flags on
    // enables and checks it, and syncing with both off disables it again.
    EXPECT_FALSE(items->item("desktop_lyrics_lock")->enabled);
    tray::sync_desktop_lyrics_checks(*app, true, true);
    EXPECT_TRUE(items->item("desktop_lyrics")->checked);
    EXPECT_TRUE(items->item("desktop_lyrics_lock")->enabled);
    EXPECT_TRUE(items->item("desktop_lyrics_lock")->checked);
    tray::sync_desktop_lyrics_checks(*app, false, false);
    EXPECT_FALSE(items->item("desktop_lyrics_lock")->enabled);

    // An unknown id has to be ignored without failing; the events after it are handled as usual.
    tray::on_menu_event(*app, "no_such_item");
    tray::on_menu_event(*app, "show");
    EXPECT_TRUE(app->windows->get("main")->visible);
    app->windows->hide("main");
    tray::on_icon_left_click(*app);
    EXPECT_TRUE(app->windows->get("main")->visible);

    // Quit: the gate is set and the loop ends with 0.
    auto gate = std::make_shared<QuitGate>();
    // The gate has to be in the managed state before the quit event, since the handler looks it up
    // there.
    app->state->manage(gate);
    // Posted because run() blocks this thread: the quit has to arrive from inside the loop in
    // order to end it.
    app->main_loop->post([this] { tray::on_menu_event(*app, "quit"); });
    EXPECT_EQ(app->main_loop->run(), 0);
    EXPECT_TRUE(gate->quitting.load());
}

TEST_F(ShellCommands, WithoutTheProgramIconTheTrayFailsStartUp) {
    auto context = compiled_context();
    context->default_window_icon.reset();
    app->context = context;
    const auto built = tray::build_tray(*app);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "default window icon missing");
    // The setup step's shell part stops there: nothing after the tray is installed.
    auto fresh = make_app();
    // The same context without an icon, but a new app, so its managed state can only hold what
    // install_shell_services put there before it failed. The missing lyrics state shows that it is
    // added after the tray.
    fresh->context = context;
    const auto installed = startup::install_shell_services(*fresh);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().to_string(), "default window icon missing");
    EXPECT_FALSE(fresh->state->try_get<lyrics::DesktopLyricsState>());
    fresh->runtime->shutdown();
}

TEST_F(ShellCommands, SmallCommands) {
    EXPECT_EQ(call("app_ready").json, "null");
    // The report may carry a timing, but a fractional value does not parse, so the command is
    // refused instead of rounding it.
    EXPECT_FALSE(call("app_ready", R"({"i18nMs":1.5})").ok);
    EXPECT_EQ(call("complete_recovery").json, "null");
    EXPECT_EQ(call("sync_webview_memory").json, "null");
    const auto year = call("wrapped_current_year");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, and the local zone is used because the command answers with the
    // user's local year.
    EXPECT_EQ(year.json, std::to_string(local.tm_year + 1900));
}

// The year comes from the program's clock, so a replaced clock moves it. Mid-year
// instants keep the answer the same in every time zone.
TEST_F(ShellCommands, WrappedYearReadsTheProgramClock) {
    // The clock takes milliseconds since 1970, so 930,830,400 seconds are written with three more
    // zeros.
    clock::ScopedTestClock clock(930'830'400'000);  // 1999-07-01 12:00 UTC
    EXPECT_EQ(call("wrapped_current_year").json, "1999");
    clock.set(1'940'673'600'000);  // 2031-07-01 12:00 UTC
    EXPECT_EQ(call("wrapped_current_year").json, "2031");
}

TEST(UnreachableFolders, RecordedOnceUntilTakenThenOnlyEmitted) {
    auto app = make_app();
    std::vector<std::string> events;
    auto sub = app->events->listen("library:folder-unreachable",
                                   [&](const framework::Event& e) { events.push_back(e.payload_json); });
    // Each report returns an error for the caller, emits an event if there is an app, and records
    // the path until the list is taken. The error text joins the path and the reason, while the
    // event carries only the folder id and path.
    const auto err = scan_folder::report_unreachable(app.get(), 3, "/mnt/nas/music", "Permission denied");
    EXPECT_EQ(err.to_string(), "the library folder /mnt/nas/music cannot be read: Permission denied");
    scan_folder::report_unreachable(app.get(), 3, "/mnt/nas/music", "Permission denied");
    scan_folder::report_unreachable(nullptr, 4, "/media/usb", "No such device");
    // Three reports give two events: the repeated one is emitted again, and the one with a null
    // app is recorded without an event. The count is read without waiting, so listeners run inside
    // the report call.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], R"({"folder_id":3,"path":"/mnt/nas/music"})");
    EXPECT_EQ(scan_folder::take_unreachable(), (std::vector<std::string>{"/mnt/nas/music", "/media/usb"}));
    scan_folder::report_unreachable(app.get(), 5, "/later", "gone");
    // Taking the list ends the recording: the report for /later raises the event count to 3 but
    // leaves nothing to take.
    EXPECT_TRUE(scan_folder::take_unreachable().empty());
    EXPECT_EQ(events.size(), 3u);
    app->runtime->shutdown();
}

}  // namespace
}  // namespace larkspin

namespace larkspin {
namespace {

TEST(WindowEvents, ClosingTheMainWindowHidesToTheTrayOrQuits) {
    using startup::CloseAction;
    using startup::WindowEvent;
    auto app = make_app();
    auto gate = std::make_shared<QuitGate>();
    app->state->manage(gate);
    auto prefs = std::make_shared<preferences::PreferencesState>(true);
    app->state->manage(prefs);
    app->windows->show("main");

    // Hiding on: the close is turned into hiding, the gate stays open.
    EXPECT_EQ(startup::on_window_event(*app, "main", WindowEvent::CloseRequested), CloseAction::Prevent);
    // The handler hides the window itself; Prevent only tells the caller not to close it.
    EXPECT_FALSE(app->windows->get("main")->visible);
    EXPECT_FALSE(gate->quitting.load());
    // Other windows close as asked.
    EXPECT_EQ(startup::on_window_event(*app, "splashscreen", WindowEvent::CloseRequested), CloseAction::Proceed);

    // Hiding off: closing the main window is the user's quit.
    prefs->minimize_to_tray.store(false);
    EXPECT_EQ(startup::on_window_event(*app, "main", WindowEvent::CloseRequested), CloseAction::Proceed);
    EXPECT_TRUE(gate->quitting.load());
    // Once quitting, nothing is intercepted even with hiding back on.
    prefs->minimize_to_tray.store(true);
    EXPECT_EQ(startup::on_window_event(*app, "main", WindowEvent::CloseRequested), CloseAction::Proceed);
    app->runtime->shutdown();
}

// Start-up that failed before the engine existed leaves the exit nothing to do.
TEST(RunEvents, TheExitWithoutAnEngineDoesNothing) {
    auto app = make_app();
    auto& logs = test::LogCapture::instance();
    const auto warned = logs.count("at exit");
    startup::on_run_event(*app, startup::RunEvent::Exit);
    // The count stays the same because an exit without an engine must not log a warning about work
    // it could not do.
    EXPECT_EQ(logs.count("at exit"), warned);
    app->runtime->shutdown();
}

TEST(WindowEvents, TheLyricsWindowIsMarkedClosingOnlyWhileNotQuitting) {
    using startup::CloseAction;
    using startup::WindowEvent;
    auto app = make_app();
    auto gate = std::make_shared<QuitGate>();
    app->state->manage(gate);
    auto lyrics_state = std::make_shared<lyrics::DesktopLyricsState>();
    app->state->manage(lyrics_state);

    // No window with this label was created; the handler goes by the label alone. The close
    // proceeds and the flag is set, so the rest of the program can tell that the window is on its
    // way out.
    EXPECT_EQ(startup::on_window_event(*app, "lyrics", WindowEvent::CloseRequested), CloseAction::Proceed);
    EXPECT_TRUE(lyrics_state->closing.load());

    // Once quitting, a close request is left alone, whichever window it is for.
    lyrics_state->closing.store(false);
    gate->quitting.store(true);
    EXPECT_EQ(startup::on_window_event(*app, "lyrics", WindowEvent::CloseRequested), CloseAction::Proceed);
    EXPECT_FALSE(lyrics_state->closing.load());
    app->runtime->shutdown();
}

}  // namespace
}  // namespace larkspin
