#pragma once
// The fixed equaliser presets behind "player_set_eq_preset": six band gains in dB,
// band 1 the lowest.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::player {

using EqPresetGains = std::array<float, 6>;

inline constexpr std::string_view kUnknownEqPreset = "unknown EQ preset: ";

// The command's refusal text for a key that is not in the table.
std::string unknown_eq_preset_text(std::string_view key);

}  // namespace larkspin::player

namespace larkspin::eq {

// Exact, case-sensitive key match without trimming; none for an unknown key.
std::optional<player::EqPresetGains> find_preset(std::string_view key);

}  // namespace larkspin::eq
