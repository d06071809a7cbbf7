/*
 * Pairs each type sent to the interface with a constexpr describe overload that ties its members
 * or enumerators to their JSON names. Raw values enter through the helpers: state_name turns the
 * engine's number into an enumerator, crossfade_setting_ms reads the stored text, and
 * AbLoop::from_points turns two plain numbers into optional points. The JSON names are literals of
 * their own, so renaming something in C++ leaves the output as it was, while changing a literal
 * changes what the interface receives.
 */
#pragma once
// What the interface learns about the player: the state snapshot, the sound
// settings and the A-B loop. Written as JSON with every key present (an absent
// optional value as null); never read back. The live-radio time-shift payload
// belongs to the stream reader that sends it (live::RadioTimeshift).
#include <cstdint>
#include <optional>
#include <string>

#include "app/player/now_playing_paths.hpp"
#include "app/queue/queue_track.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::player {

// The order is part of the contract: state_name casts the engine's number straight to this type
// and takes Ended as the upper bound. Inserting or moving a value shifts the meaning of the
// numbers, and one added after Ended reads as Idle until that bound moves too.
enum class StateName : std::uint8_t { Idle, Loading, Playing, Paused, Ended };
enum class ShuffleName : std::uint8_t { Off, Tracks, Albums };
enum class RepeatName : std::uint8_t { Off, All, One };
enum class OutputMode : std::uint8_t { Dop, Exclusive, ExclusiveRefused, Shared };
// There is no off value here; whether ReplayGain is on at all is the separate `replaygain` flag in
// AudioSettings.
enum class ReplayGainModeName : std::uint8_t { Track, Album, Auto };

// The unnamed Tag parameter carries no data; its type alone selects the overload. A new enumerator
// needs its own pair in this list to have a text.
constexpr auto describe(wire::Tag<StateName>) {
    return wire::enumeration<StateName>("StateName", {{StateName::Idle, "idle"},
                                                      {StateName::Loading, "loading"},
                                                      {StateName::Playing, "playing"},
                                                      {StateName::Paused, "paused"},
                                                      {StateName::Ended, "ended"}});
}
constexpr auto describe(wire::Tag<ShuffleName>) {
    return wire::enumeration<ShuffleName>(
        "ShuffleName", {{ShuffleName::Off, "off"}, {ShuffleName::Tracks, "tracks"}, {ShuffleName::Albums, "albums"}});
}
constexpr auto describe(wire::Tag<RepeatName>) {
    return wire::enumeration<RepeatName>("RepeatName",
                                         {{RepeatName::Off, "off"}, {RepeatName::All, "all"}, {RepeatName::One, "one"}});
}
// The text for ExclusiveRefused has a hyphen, so these names cannot be produced by lower-casing
// the enumerators.
constexpr auto describe(wire::Tag<OutputMode>) {
    return wire::enumeration<OutputMode>("OutputMode", {{OutputMode::Dop, "dop"},
                                                        {OutputMode::Exclusive, "exclusive"},
                                                        {OutputMode::ExclusiveRefused, "exclusive-refused"},
                                                        {OutputMode::Shared, "shared"}});
}
constexpr auto describe(wire::Tag<ReplayGainModeName>) {
    return wire::enumeration<ReplayGainModeName>("ReplayGainModeName", {{ReplayGainModeName::Track, "track"},
                                                                        {ReplayGainModeName::Album, "album"},
                                                                        {ReplayGainModeName::Auto, "auto"}});
}

// The engine's stored state number as a name; anything unknown is idle.
StateName state_name(std::uint8_t stored) noexcept;

// The track the player stands on, as the state answer carries it.
using SnapshotTrack = now_playing::QueueTrackView;

// The answer of "player_get_state".
struct PlayerStateSnapshot {
    StateName state = StateName::Idle;
    // While nothing is loaded this can be the position of the saved resume point, so a value above
    // 0 does not mean that something is playing.
    std::uint64_t position_ms = 0;
    float volume = 1.0F;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool shuffle = false;  // derived from shuffle_mode, never set apart
    ShuffleName shuffle_mode = ShuffleName::Off;
    RepeatName repeat_mode = RepeatName::Off;
    // Empty when the player stands on no track; the key is still written, with null.
    std::optional<SnapshotTrack> current_track;
    bool dop_active = false;
    bool exclusive_active = false;
    OutputMode output_mode = OutputMode::Shared;
};

// A member added to the struct stays out of the JSON until it gets a field entry here, because the
// list is kept by hand.
constexpr auto describe(wire::Tag<PlayerStateSnapshot>) {
    using S = PlayerStateSnapshot;
    return wire::record<S>("PlayerStateSnapshot", wire::field("state", &S::state),
                           wire::field("position_ms", &S::position_ms), wire::field("volume", &S::volume),
                           wire::field("sample_rate", &S::sample_rate), wire::field("channels", &S::channels),
                           wire::field("shuffle", &S::shuffle), wire::field("shuffle_mode", &S::shuffle_mode),
                           wire::field("repeat_mode", &S::repeat_mode), wire::field("current_track", &S::current_track),
                           wire::field("dop_active", &S::dop_active),
                           wire::field("exclusive_active", &S::exclusive_active),
                           wire::field("output_mode", &S::output_mode));
}

// The answer of "player_get_audio_settings".
struct AudioSettings {
    // These initialisers are what a default-constructed answer reports: gapless, clipping
    // prevention, pause on device loss and keep-awake start on, while the other switches start
    // off.
    bool normalize = false;
    bool mono = false;
    std::int16_t balance = 0;
    std::int16_t stereo_width = 100;
    // The same signed 64-bit type that crossfade_setting_ms returns, so its result fits without
    // narrowing.
    std::int64_t crossfade_ms = 0;
    bool replaygain = false;
    float replaygain_preamp_db = 0.0F;
    float replaygain_fallback_db = 0.0F;
    bool replaygain_prevent_clipping = true;
    ReplayGainModeName replaygain_mode = ReplayGainModeName::Auto;
    bool gapless = true;
    std::uint32_t dsd_taps = 256;
    bool dsd_dop = false;
    bool match_source_rate = false;
    bool pause_on_device_loss = true;
    bool keep_awake = true;
};

// Each key is spelled apart from its member pointer, so a pair that mixes two members of the same
// type, such as the two ReplayGain dB values, would still compile and report the wrong one.
constexpr auto describe(wire::Tag<AudioSettings>) {
    using A = AudioSettings;
    return wire::record<A>(
        "AudioSettings", wire::field("normalize", &A::normalize), wire::field("mono", &A::mono),
        wire::field("balance", &A::balance), wire::field("stereo_width", &A::stereo_width),
        wire::field("crossfade_ms", &A::crossfade_ms), wire::field("replaygain", &A::replaygain),
        wire::field("replaygain_preamp_db", &A::replaygain_preamp_db),
        wire::field("replaygain_fallback_db", &A::replaygain_fallback_db),
        wire::field("replaygain_prevent_clipping", &A::replaygain_prevent_clipping),
        wire::field("replaygain_mode", &A::replaygain_mode), wire::field("gapless", &A::gapless),
        wire::field("dsd_taps", &A::dsd_taps), wire::field("dsd_dop", &A::dsd_dop),
        wire::field("match_source_rate", &A::match_source_rate),
        wire::field("pause_on_device_loss", &A::pause_on_device_loss), wire::field("keep_awake", &A::keep_awake));
}

// "audio.crossfade_ms" as stored: a signed decimal, else 0.
std::int64_t crossfade_setting_ms(const std::optional<std::string>& text);

// The A-B loop of the current track; a point of 0 is unset and written as null.
struct AbLoop {
    // from_points never stores 0 in either point, so a point it sets is at least 1 ms.
    std::optional<std::uint64_t> a_ms;
    std::optional<std::uint64_t> b_ms;

    // Treats each point on its own and neither orders nor swaps them: (5000, 0) gives a_ms 5000
    // and b_ms empty, and (0, 0) gives a loop with both unset.
    static AbLoop from_points(std::uint64_t a, std::uint64_t b);
    // Two unset points compare equal, and an unset point differs from any set one.
    bool operator==(const AbLoop&) const = default;
};

constexpr auto describe(wire::Tag<AbLoop>) {
    return wire::record<AbLoop>("AbLoop", wire::field("a_ms", &AbLoop::a_ms), wire::field("b_ms", &AbLoop::b_ms));
}

}  // namespace larkspin::player
