#pragma once
// A profile's stored sound settings, read into one record with every unreadable or
// unusable value replaced by its default. The profile switch and the start-up read
// it for the newly active profile; putting the values into the engine is the
// engine's side. Reads only; writes nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::db {
class Pool;
}

namespace larkspin::preferences {

enum class ReplayGainMode : std::uint8_t { Auto = 0, Track = 1, Album = 2 };

// Default member values are the values of a profile without any of these rows.
struct PlayerSettings {
    float volume = 1.0F;  // 0.0 to 1.0
    bool normalize = false;
    bool mono = false;
    std::int16_t balance = 0;         // -100 to 100
    std::int16_t stereo_width = 100;  // 0 to 200
    std::uint32_t crossfade_ms = 0;
    std::uint32_t dsd_precision = 256;  // 256, 1024 or 2048
    bool dsd_dop = false;
    bool match_source_rate = false;
    bool pause_on_device_loss = true;
    bool keep_awake = true;
    bool replaygain = false;
    float replaygain_preamp = 0.0F;    // dB, -15 to 15
    float replaygain_fallback = 0.0F;  // dB, -15 to 15
    bool replaygain_prevent_clipping = true;
    ReplayGainMode replaygain_mode = ReplayGainMode::Auto;
    bool gapless = true;
    float playback_speed = 1.0F;  // 0.5 to 2.0
    bool keep_pitch = true;
    std::int32_t pitch_semitones = 0;  // -12 to 12
    bool eq_enabled = false;
    // Band gains in dB as stored; publishing them to the equaliser clamps each.
    std::array<float, 6> eq_bands{};
    bool smart_crossfade = false;
    bool dynamic_crossfade = false;
    bool automix = false;
    bool visualizer = true;

    friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

// Reads every key one after another from the profile database. Never fails: a
// failed read is logged by the reader and the default applies; unusable text
// applies the default silently. Blocking.
PlayerSettings read_player_settings(db::Pool& profile_pool);

// The value rules, one per kind of key, on a text that may be absent.
float volume_from(std::optional<std::string_view> text);
std::uint32_t dsd_precision_from(std::optional<std::string_view> text);
ReplayGainMode replaygain_mode_from(std::optional<std::string_view> text);
bool keep_pitch_from(std::optional<std::string_view> text);
std::array<float, 6> eq_bands_from(std::optional<std::string_view> text);

}  // namespace larkspin::preferences
