/*
 * Opens, closes, locks and reports the desktop lyrics window, combining the framework's window
 * list with the flags in the shared state. Closing takes two steps: a request sets `closing`, and
 * on_destroyed later clears the flags, raises the destruction count and wakes an open that waits
 * on it. Lock changes, the start of a new window and the reset after destruction each run with
 * their broadcast under lock_mutex, so listeners hear of them in the order they happened. Locks
 * nest in one order: toggle_mutex, then lock_mutex, then destroyed_mutex.
 */
#include "app/lyrics/desktop_window.hpp"

#include <algorithm>
#include <memory>

#include "app/lyrics/desktop_lyrics_state.hpp"
#include "app/preferences/window_bounds.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "platform/context/window_config.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::lyrics::desktop_lyrics {

namespace {

constexpr std::string_view kDesktopLyricsLogTarget = "larkspin::lyrics::desktop_window";
constexpr std::string_view kLyricsPage = "index.html?lyrics=1";
constexpr std::string_view kLyricsTitle = "Larkspin";
constexpr context::LogicalSize kMinimumSize{320, 90};
constexpr context::LogicalSize kDefaultSize{760, 170};
// The default place keeps the window's bottom this far above the monitor's.
constexpr double kBottomMargin = 120;
constexpr double kMinimumOverlap = 80;
constexpr std::int64_t kClosingWaitMs = 3000;

std::shared_ptr<DesktopLyricsState> state_of(const framework::AppHandle& app) {
    return app.state ? app.state->try_get<DesktopLyricsState>() : nullptr;
}

// A missing window list counts as no window, so code that has seen true here may use `app.windows`
// without testing it again.
bool window_exists(const framework::AppHandle& app) {
    return app.windows && app.windows->get(kLyricsWindowLabel).has_value();
}

AppError window_failure(std::string message) { return AppError(FrameworkError{std::move(message)}); }

// Waits for the destruction after `seen`; true when the window is gone.
bool wait_for_destruction(const framework::AppHandle& app, DesktopLyricsState& state, std::uint64_t seen) {
    // The deadline is fixed once, so a wake-up without a destruction cannot lengthen the wait.
    const std::int64_t deadline = clock::monotonic_ms() + kClosingWaitMs;
    std::unique_lock lock(state.destroyed_mutex);
    while (state.destroyed_count == seen && window_exists(app) && clock::monotonic_ms() < deadline)
        clock::wait_until_monotonic(state.destroyed, lock, deadline);
    // The window list decides, not the reason the loop ended: a window that went just at the
    // deadline still counts as gone.
    return !window_exists(app);
}

// Usable stored bounds, none when there are none, they do not read, or the
// settings cannot be read.
std::optional<preferences::MiniPlayerBounds> stored_bounds(const framework::AppHandle& app) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return std::nullopt;
    auto loaded = preferences::load_bounds(state->app_pool(), preferences::BoundsWindow::DesktopLyrics);
    if (!loaded) {
        log::warn(kDesktopLyricsLogTarget, "failed to read persisted desktop lyrics bounds",
                  {{"err", loaded.error().to_string()}});
        return std::nullopt;
    }
    if (!*loaded || !preferences::bounds_usable(**loaded)) return std::nullopt;
    return *loaded;
}

// Needs `app.windows` to be set, which open_window checks first. Stored bounds are used only when
// enough of them shows on a monitor; otherwise the default size and place apply.
context::WindowConfig window_config(const framework::AppHandle& app) {
    context::WindowConfig config;
    config.label = kLyricsWindowLabel;
    config.page = kLyricsPage;
    config.title = std::string(kLyricsTitle);
    config.min_inner_size = kMinimumSize;
    // A frameless, see-through strip over the other windows, kept off the taskbar.
    config.decorations = false;
    config.transparent = true;
    config.shadow = false;
    config.always_on_top = true;
    config.skip_taskbar = true;
    config.focus = false;
    config.create_at_startup = false;

    // The window is never smaller than its minimum, so that is the rectangle
    // that must show: stored bounds below 80 pixels high would otherwise never
    // count as visible.
    if (const auto bounds = stored_bounds(app)) {
        // Stored bounds of 300 × 60 become 320 × 90 here, with the position kept.
        const framework::WindowBounds wanted{bounds->x, bounds->y, std::max(bounds->width, kMinimumSize.width),
                                             std::max(bounds->height, kMinimumSize.height)};
        if (bounds_visible(wanted, *app.windows)) {
            config.position = context::LogicalPosition{wanted.x, wanted.y};
            config.inner_size = {wanted.width, wanted.height};
            return config;
        }
    }
    config.inner_size = kDefaultSize;
    if (const auto primary = app.windows->primary_monitor()) {
        // Monitor values are divided by the scale because the window is placed in logical units. A
        // 2880 × 1620 monitor at scale 1.5 counts as 1920 × 1080, which puts the window at 580,
        // 790 from its corner. The two max calls below keep the window from starting left of or
        // above a monitor too small for it.
        const double left = primary->x / primary->scale, top = primary->y / primary->scale;
        const double width = primary->width / primary->scale, height = primary->height / primary->scale;
        config.position = context::LogicalPosition{
            left + std::max(0.0, (width - kDefaultSize.width) / 2),
            top + std::max(0.0, height - kDefaultSize.height - kBottomMargin)};
    } else {
        config.centred = true;
    }
    return config;
}

void broadcast_now(const framework::AppHandle& app) { broadcast_state(app, status(app)); }

}  // namespace

// Takes no lock, so it can be called while lock_mutex is held, as broadcast_now does.
DesktopLyricsStatus status(const framework::AppHandle& app) {
    DesktopLyricsStatus now;
    now.open = window_exists(app);
    if (now.open)
        if (const auto state = state_of(app)) now.locked = state->locked.load();
    return now;
}

// The callers here hold lock_mutex, so the tray callback runs under it and must not call back into
// a function that takes it: the mutex is not recursive. The tray is told first, so its marks are
// updated even without an event bus.
void broadcast_state(const framework::AppHandle& app, const DesktopLyricsStatus& now) {
    if (const auto state = state_of(app); state && state->sync_tray) state->sync_tray(now.open, now.locked);
    if (!app.events) {
        log::warn(kDesktopLyricsLogTarget, "desktop lyrics: state broadcast failed", {{"err", "no event bus"}});
        return;
    }
    app.emit(kDesktopLyricsStateEvent, wire::to_json(now));
}

tl::expected<void, AppError> open_window(const framework::AppHandle& app) {
    const auto state = state_of(app);
    if (!state || !app.windows) return tl::unexpected(window_failure("the desktop lyrics window is not available"));
    std::uint64_t seen = 0;
    {
        // Taken before the state is looked at, so a destruction in between counts.
        std::lock_guard lock(state->destroyed_mutex);
        seen = state->destroyed_count;
    }
    // A window that is closing must not be shown again, as it is about to go. If `closing` is set
    // but the window has already left the list, there is nothing to wait for.
    if (state->closing.load() && window_exists(app) && !wait_for_destruction(app, *state, seen))
        return tl::unexpected(AppError::other(kStillClosing));
    // An existing window keeps its lock: it is only shown, and its present state is told again.
    if (window_exists(app)) {
        std::lock_guard lock(state->lock_mutex);
        if (!app.windows->show(kLyricsWindowLabel))
            return tl::unexpected(window_failure("the desktop lyrics window could not be shown"));
        broadcast_now(app);
        return {};
    }
    // Built before lock_mutex is taken, so the blocking settings read does not hold up a lock
    // change.
    const context::WindowConfig config = window_config(app);
    // A lock can reach the window the moment it is made; the hold puts the start
    // below (unlocked, and told so) before such a lock, which it would undo.
    std::lock_guard lock(state->lock_mutex);
    if (!app.windows->create(config))
        return tl::unexpected(window_failure("the desktop lyrics window could not be created"));
    state->locked.store(false);
    // Should the window be destroyed at once, on_destroyed waits for this hold, so its closed
    // state is told after this open one.
    broadcast_state(app, DesktopLyricsStatus{true, false, false});
    return {};
}

tl::expected<void, AppError> close_window(const framework::AppHandle& app) {
    const auto state = state_of(app);
    if (!state || !window_exists(app)) return {};
    // Set before the request, since the destruction may arrive before close returns; setting it
    // afterwards could leave it on with no window left to clear it.
    state->closing.store(true);
    if (!app.windows->close(kLyricsWindowLabel)) {
        // Without this, the next open would wait the full 3000 ms for a destruction that was never
        // started.
        state->closing.store(false);
        return tl::unexpected(window_failure("the desktop lyrics window could not be closed"));
    }
    return {};
}

// apply_lock with the state's lock_mutex held.
tl::expected<void, AppError> apply_lock_held(const framework::AppHandle& app, DesktopLyricsState& state,
                                             bool locked) {
    // Without a window even a wish to lock ends as unlocked, and that is broadcast.
    if (!window_exists(app)) {
        state.locked.store(false);
    } else {
        if (!app.windows->set_ignore_mouse(kLyricsWindowLabel, locked))
            return tl::unexpected(window_failure("the desktop lyrics window could not change its mouse handling"));
        // Stored only once the mouse handling has changed, so a failure leaves the old flag in
        // place and broadcasts nothing.
        state.locked.store(locked);
    }
    broadcast_now(app);
    return {};
}

tl::expected<void, AppError> apply_lock(const framework::AppHandle& app, bool locked) {
    const auto state = state_of(app);
    if (!state) return tl::unexpected(window_failure("the desktop lyrics window is not available"));
    std::lock_guard lock(state->lock_mutex);
    return apply_lock_held(app, *state, locked);
}

void toggle_from_tray(const framework::AppHandle& app) {
    const auto state = state_of(app);
    if (!state) return;
    // Covers the choice as well as the action. An open may wait for a closing window under this
    // hold, and a second toggle then waits as long.
    std::lock_guard toggle(state->toggle_mutex);
    auto done = window_exists(app) ? close_window(app) : open_window(app);
    if (!done)
        log::warn(kDesktopLyricsLogTarget, "desktop lyrics: toggle from tray failed", {{"err", done.error().to_string()}});
}

void toggle_lock_from_tray(const framework::AppHandle& app) {
    const auto state = state_of(app);
    if (!state) return;
    // The flip reads the lock it flips under the same hold.
    std::lock_guard lock(state->lock_mutex);
    // The true for a missing window has no effect, as apply_lock_held turns it into off; the call
    // still refreshes the tray's marks. apply_lock itself cannot be used here, because it would
    // take lock_mutex a second time.
    const bool wanted = window_exists(app) ? !state->locked.load() : true;
    if (auto done = apply_lock_held(app, *state, wanted); !done)
        log::warn(kDesktopLyricsLogTarget, "desktop lyrics: lock toggle from tray failed",
                  {{"err", done.error().to_string()}});
}

bool bounds_visible(const framework::WindowBounds& bounds, const framework::Windows& windows) {
    const auto monitors = windows.monitors();
    return monitors && framework::overlaps_a_monitor(bounds, *monitors, kMinimumOverlap);
}

// Marks the state only. The flag stays set until on_destroyed clears it.
void on_close_requested(const framework::AppHandle& app) {
    if (const auto state = state_of(app)) state->closing.store(true);
}

void on_destroyed(const framework::AppHandle& app) {
    const auto state = state_of(app);
    if (!state) return;
    // Held to the end, so an open woken below cannot start its new window until the closed state
    // has been told; otherwise this reset could unlock that window or report it closed.
    std::lock_guard lock(state->lock_mutex);
    state->locked.store(false);
    state->closing.store(false);
    {
        std::lock_guard destroyed(state->destroyed_mutex);
        // Raised under the waiter's mutex, so the change cannot slip in between its test of the
        // count and its sleep, where the notice would be lost.
        ++state->destroyed_count;
    }
    state->destroyed.notify_all();
    // The closed state is given outright instead of asking the window list, which need not have
    // dropped the window yet.
    broadcast_state(app, DesktopLyricsStatus{});
}

}  // namespace larkspin::lyrics::desktop_lyrics
