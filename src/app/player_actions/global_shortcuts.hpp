#pragma once
// The actions a global shortcut can run, by the names they are stored under, and
// the task that runs one. Play/pause never reaches the task: the shortcut handler
// calls toggle_playback directly, since it must not wait.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::global_shortcuts {

inline constexpr std::string_view kShortcutSurface = "global shortcut";

enum class GlobalAction : std::uint8_t { TogglePlayback, Next, Previous, ToggleLike, VolumeUp, VolumeDown };

// "togglePlayback", "next", "previous", "toggleLike", "volumeUp", "volumeDown".
std::string_view global_action_name(GlobalAction action) noexcept;
std::optional<GlobalAction> parse_global_action(std::string_view name) noexcept;

// Runs the action with the surface "global shortcut". Blocking; run as a task.
void run_action(const framework::AppHandle& app, GlobalAction action);

}  // namespace larkspin::global_shortcuts
