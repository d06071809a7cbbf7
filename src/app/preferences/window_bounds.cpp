/*
 * Keeps one settings row of JSON text per window. Storing, loading and clearing all take their row
 * name from bounds_key, so they address the same record. Unusable bounds are filtered on the way
 * in, and the main window's record is checked again on the way out. Nothing is cached here, so
 * each call goes to the pool.
 */
#include "app/preferences/window_bounds.hpp"

#include <cmath>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::preferences {

namespace {

constexpr std::string_view kWindowBoundsLogTarget = "larkspin::preferences";

}  // namespace

bool bounds_usable(const MiniPlayerBounds& b) noexcept {
    // Finiteness needs its own test because an infinite width would pass the > 0 check. For
    // example, x = -1920 with a size of 300 by 80 passes, while a width of 0 does not.
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height) &&
           b.width > 0 && b.height > 0;
}

std::string_view bounds_key(BoundsWindow window) noexcept {
    switch (window) {
        case BoundsWindow::Main: return setting::main_window_bounds.key;
        case BoundsWindow::MiniPlayer: return setting::mini_player_bounds.key;
        case BoundsWindow::DesktopLyrics: return setting::desktop_lyrics_bounds.key;
    }
    // Reached only by a value cast from outside the enumerators, which then shares the main
    // window's row.
    return setting::main_window_bounds.key;
}

tl::expected<void, AppError> store_bounds(db::Pool& app_pool, BoundsWindow window, const MiniPlayerBounds& bounds) {
    if (!bounds_usable(bounds)) return {};
    // The record writer cannot fail on four finite numbers.
    return upsert_app_setting(app_pool, bounds_key(window), wire::to_json(bounds), SettingType::Json);
}

tl::expected<std::optional<MiniPlayerBounds>, AppError> load_bounds(db::Pool& app_pool, BoundsWindow window) {
    auto stored = read_app_setting(app_pool, bounds_key(window));
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // The outer result tells a failed read and the inner optional a missing row, so the double
    // dereference below always has text.
    if (!*stored) return std::optional<MiniPlayerBounds>{};
    auto bounds = wire::from_json<MiniPlayerBounds>(**stored);
    // The decoding error is dropped, so callers cannot tell a malformed row from a missing one.
    if (!bounds) return std::optional<MiniPlayerBounds>{};
    // The main window is placed by this answer, so an unusable record reads as none;
    // the mini player's record is answered as it reads.
    if (window == BoundsWindow::Main && !bounds_usable(*bounds)) return std::optional<MiniPlayerBounds>{};
    return std::optional<MiniPlayerBounds>(*bounds);
}

std::optional<MiniPlayerBounds> load_main_window_bounds(db::Pool& app_pool) {
    auto stored = load_bounds(app_pool, BoundsWindow::Main);
    if (!stored) {
        log::warn(kWindowBoundsLogTarget, "failed to read persisted main-window bounds", {{"err", stored.error().to_string()}});
        return std::nullopt;
    }
    // Still an optional: a missing record passes through as none without a log line.
    return *stored;
}

tl::expected<void, AppError> clear_bounds(db::Pool& app_pool, BoundsWindow window) {
    return delete_app_setting(app_pool, bounds_key(window));
}

}  // namespace larkspin::preferences
