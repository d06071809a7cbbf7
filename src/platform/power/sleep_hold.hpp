#pragma once
// What keeps the machine awake while music plays, and the one decision that picks
// it from the four facts the power worker is told.
#include <cstdint>
#include <optional>

namespace larkspin::power {

// `System`: the machine must not sleep. `Display`: nor may the screen blank.
enum class SleepHold : std::uint8_t { System, Display };

// The facts, as the worker last heard them (start-up values below).
struct PowerFacts {
    bool playing = false;
    bool keep_awake = true;
    bool display_held = false;
    bool window_shown = true;
};

// Nothing while not playing; `Display` while the interface holds the display and
// the main window is shown (keep-awake off or not); else `System` when keep-awake
// is on.
constexpr std::optional<SleepHold> wanted_hold(const PowerFacts& f) noexcept {
    if (!f.playing) return std::nullopt;
    if (f.display_held && f.window_shown) return SleepHold::Display;
    if (f.keep_awake) return SleepHold::System;
    return std::nullopt;
}

constexpr const char* sleep_hold_name(SleepHold hold) noexcept {
    return hold == SleepHold::Display ? "Display" : "System";
}

}  // namespace larkspin::power
