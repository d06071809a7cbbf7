/*
 * Translates global shortcut actions to their stored names and back through one table, and turns
 * an action into the matching player action call. Each call carries the shortcut surface name,
 * which the player actions put into their log records.
 */
#include "app/player_actions/global_shortcuts.hpp"

#include <array>
#include <string>
#include <utility>

#include "app/player_actions/like.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/player_actions/volume.hpp"

namespace larkspin::global_shortcuts {
namespace {

// Both look-ups read this table, so the two directions cannot disagree. A new action needs a row
// here and a larger array size; without a row its name comes back empty and no stored text parses
// to it.
constexpr std::array<std::pair<GlobalAction, std::string_view>, 6> kGlobalActionNames{{
    {GlobalAction::TogglePlayback, "togglePlayback"},
    {GlobalAction::Next, "next"},
    {GlobalAction::Previous, "previous"},
    {GlobalAction::ToggleLike, "toggleLike"},
    {GlobalAction::VolumeUp, "volumeUp"},
    {GlobalAction::VolumeDown, "volumeDown"},
}};

}  // namespace

std::string_view global_action_name(GlobalAction action) noexcept {
    for (const auto& [a, name] : kGlobalActionNames)
        if (a == action) return name;
    return {};
}

// The match is exact and case-sensitive: "next" gives GlobalAction::Next, while "Next" gives none.
std::optional<GlobalAction> parse_global_action(std::string_view name) noexcept {
    for (const auto& [a, text] : kGlobalActionNames)
        if (text == name) return a;
    return std::nullopt;
}

void run_action(const framework::AppHandle& app, GlobalAction action) {
    namespace pa = player_actions;
    switch (action) {
        // The outcome is dropped because a shortcut has nobody to answer; the step logs its own
        // failures.
        case GlobalAction::Next: (void)pa::next(app, kShortcutSurface); return;
        case GlobalAction::Previous: (void)pa::previous(app, kShortcutSurface); return;
        case GlobalAction::ToggleLike: pa::toggle_like(app, kShortcutSurface); return;
        case GlobalAction::VolumeUp: pa::step_volume(app, kShortcutSurface, pa::kShortcutVolumeStep); return;
        case GlobalAction::VolumeDown: pa::step_volume(app, kShortcutSurface, -pa::kShortcutVolumeStep); return;
        // The handler toggles directly; should it arrive here anyway, it still toggles.
        case GlobalAction::TogglePlayback: pa::toggle_playback(app, std::string(kShortcutSurface)); return;
    }
}

}  // namespace larkspin::global_shortcuts
