#include "app/player/eq_presets.hpp"

#include <utility>

#include "core/audio/engine/now_playing_records.hpp"

namespace larkspin::eq {

// One table of built-in presets serves the interface's listing and this lookup.
std::optional<player::EqPresetGains> find_preset(std::string_view key) {
    for (const auto& preset : audio::kEqPresets)
        if (preset.key == key) return preset.gains;
    return std::nullopt;
}

}  // namespace larkspin::eq

namespace larkspin::player {

std::string unknown_eq_preset_text(std::string_view key) { return std::string(kUnknownEqPreset) + std::string(key); }

}  // namespace larkspin::player
