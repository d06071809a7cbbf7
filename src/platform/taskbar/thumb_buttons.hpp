#pragma once
// The taskbar's three thumbnail buttons (previous, play/pause, next): their
// glyphs drawn at run time in the colour of the taskbar's theme, their tooltips,
// and what a click does. The desktop here has no thumbnail toolbar, so the
// buttons are built and logged whenever they change; the theme and the clicks
// are seams.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"
#include "platform/taskbar/glyph_raster.hpp"
#include "platform/taskbar/taskbar_labels.hpp"

namespace larkspin::taskbar {

enum class Glyph : std::uint8_t { Previous, Play, Pause, Next };
enum class Theme : std::uint8_t { Light, Dark };

// The shapes of a glyph on the 16 × 16 design grid.
std::vector<Polygon> glyph_shapes(Glyph glyph);

// The small-icon size kept within 16 to 64 pixels.
int icon_size(int small_icon_metric) noexcept;

// One icon: size × size pixels as bytes blue, green, red, alpha (straight alpha),
// in RGB 31, 31, 31 on a light taskbar and white on a dark one.
struct GlyphIcon {
    int size = 0;
    std::vector<std::uint8_t> bgra;
};
GlyphIcon draw_icon(Glyph glyph, int size, Theme theme);

inline constexpr std::size_t kTooltipUnits = 259;  // the rest of the 260-unit field is zero

struct ThumbButton {
    int id = 0;  // 1 previous, 2 play/pause, 3 next
    Glyph glyph = Glyph::Previous;
    std::u16string tooltip;  // at most kTooltipUnits units
};

// Previous, the pause (while playing) or play button, next.
std::array<ThumbButton, 3> build_buttons(const ButtonTexts& texts, bool playing);

// What a click runs: previous and next as tasks, the toggle at once.
struct ButtonActions {
    std::function<void()> previous;
    std::function<void()> toggle;
    std::function<void()> next;
};
// Runs the button's action; false for an id other than 1 to 3.
bool on_button(const ButtonActions& actions, int id);

// The payload of "player:state" as the buttons read it: its text "state" only.
struct StateEvent {
    std::string state;
    friend bool operator==(const StateEvent&, const StateEvent&) = default;
    // The whole text as one StateEvent; white space only may follow.
    static tl::expected<StateEvent, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<StateEvent>) {
    return wire::record<StateEvent>("StateEvent", wire::field("state", &StateEvent::state));
}

// The playing flag the middle button follows, changed by "player:state": true
// when the state changed the flag (the buttons need a refresh). An unreadable
// payload changes nothing; "loading" leaves the flag.
bool relay_player_state(std::atomic<bool>& playing, std::string_view payload_json);

}  // namespace larkspin::taskbar
