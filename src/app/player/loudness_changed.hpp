#pragma once
// Telling the interface that a loudness setting (normalisation, ReplayGain and
// its options) changed, so it re-reads what it shows about them.
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player {

inline constexpr std::string_view kLoudnessChangedEvent = "player:loudness-changed";

// Emits the event with a null payload to every window; a failed emit is dropped.
// Any thread.
void emit_loudness_changed(const framework::AppHandle& app) noexcept;

}  // namespace larkspin::player
