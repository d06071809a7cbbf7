#pragma once
// Setting the volume (the interface command and the MPD server) and stepping it by
// percentage points (the global shortcuts). The engine keeps the volume from 0.0
// to 1.0; the profile stores it as a whole percentage. Neither takes the engine's
// action lock. Blocking; run as tasks.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

inline constexpr std::string_view kVolumeChangedEvent = "player:volume-changed";
// How far one press of a volume shortcut moves the volume, in percentage points.
inline constexpr std::int32_t kShortcutVolumeStep = 5;

// Sends the value as given, then keeps, reports and stores it clamped into 0..1.
// Answers the clamped volume, or the send's error (then nothing else happens).
tl::expected<float, AppError> set_volume(const framework::AppHandle& app, float volume);

// Moves the volume by `delta` percentage points, within 0..100; one step at a time.
void step_volume(const framework::AppHandle& app, std::string_view surface, std::int32_t delta);

// The engine's volume as a whole percentage: rounded, saturating, NaN as 0.
std::int64_t volume_percent(float volume) noexcept;

}  // namespace larkspin::player_actions
