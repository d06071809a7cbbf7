#include "app/player/eq_presets.hpp"

#include <utility>

namespace larkspin::player {
namespace {

constexpr std::pair<std::string_view, EqPresetGains> kPresets[] = {
    {"flat", {0, 0, 0, 0, 0, 0}},
    {"acoustic", {5, 4.5F, 3.5F, 1, 1.5F, 3}},
    {"bass_booster", {6, 5, 3, 0, 0, 0}},
    {"bass_reducer", {-6, -5, -3, 0, 0, 0}},
    {"classical", {5, 4, -2, -2, 0, 3}},
    {"dance", {6, 5, 1, 2, 4, 5}},
    {"deep", {5, 3, 1, 2, -1, -3}},
    {"electronic", {4, 3, -2, 2, 1, 5}},
    {"hip_hop", {5, 4, 1, 1, -1, 2}},
    {"jazz", {4, 3, 1, 2, 3, 4}},
    {"latin", {5, 3, 0, 0, 3, 4}},
    {"loudness", {6, 3, 0, 3, 3, -2}},
    {"lounge", {-3, 1, 4, 5, 2, -1}},
    {"piano", {3, 2, 0, 3, 4, 3}},
    {"pop", {-1, 2, 5, 4, 1, -2}},
    {"rnb", {3, 5, 4, 1, 2, 3}},
    {"rock", {5, 4, 3, -1, 1, 5}},
    {"small_speakers", {5, 4, 3, 2, 1, 0}},
    {"spoken_word", {-3, -2, 0, 5, 4, 0}},
    {"treble_booster", {0, 0, 0, 3, 5, 6}},
};

}  // namespace

std::optional<EqPresetGains> eq_preset(std::string_view key) {
    for (const auto& [name, gains] : kPresets)
        if (name == key) return gains;
    return std::nullopt;
}

std::string unknown_eq_preset_text(std::string_view key) { return std::string(kUnknownEqPreset) + std::string(key); }

}  // namespace larkspin::player
