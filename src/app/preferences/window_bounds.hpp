#pragma once
// The saved placement of the main window, the mini player and the desktop lyrics
// window: one `MiniPlayerBounds` record per window, kept as compact JSON text in
// the application settings.
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::preferences {

struct MiniPlayerBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const MiniPlayerBounds&, const MiniPlayerBounds&) = default;
};

// Read from an object with all four keys (any order, other keys ignored, a repeated
// key refused) or an array of exactly four numbers; written as {"x":..,"y":..,
// "width":..,"height":..}.
constexpr auto describe(wire::Tag<MiniPlayerBounds>) {
    return wire::record<MiniPlayerBounds>("MiniPlayerBounds", wire::field("x", &MiniPlayerBounds::x),
                                          wire::field("y", &MiniPlayerBounds::y),
                                          wire::field("width", &MiniPlayerBounds::width),
                                          wire::field("height", &MiniPlayerBounds::height));
}

// All four finite and a positive size; negative coordinates are fine.
bool bounds_usable(const MiniPlayerBounds& bounds) noexcept;

// The three windows whose bounds are kept.
enum class BoundsWindow { Main, MiniPlayer, DesktopLyrics };

// "main_window.bounds", "mini_player.bounds", "desktop_lyrics.bounds".
std::string_view bounds_key(BoundsWindow window) noexcept;

// Stores usable bounds (type 'json'); unusable ones are dropped without a write and
// without an error, so a record stored earlier stays. Blocking.
tl::expected<void, AppError> store_bounds(db::Pool& app_pool, BoundsWindow window, const MiniPlayerBounds& bounds);

// The stored record, or none when there is no row or its text does not read as a
// record. The main window's record must also be usable. Blocking.
tl::expected<std::optional<MiniPlayerBounds>, AppError> load_bounds(db::Pool& app_pool, BoundsWindow window);

// The main window's record as its restore at start-up reads it: a failed read is
// logged here ("failed to read persisted main-window bounds") and counts as none.
// Blocking.
std::optional<MiniPlayerBounds> load_main_window_bounds(db::Pool& app_pool);

// Deletes the stored record (none stored is fine). Blocking.
tl::expected<void, AppError> clear_bounds(db::Pool& app_pool, BoundsWindow window);

}  // namespace larkspin::preferences
