#pragma once
// The one message type by which the engine drives the decoder thread. Every player
// action ends as one `AudioCmd` on the command channel; the decoder takes them off
// one at a time, in sending order. A command is moved into the channel and owned by
// the receiver from then on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/audio/load_info.hpp"
#include "core/audio/ring.hpp"
#include "core/audio/replay_gain/linear_gain.hpp"

namespace larkspin::audio {

class SourceOpener;

// The loudness data of one track, carried unchanged to the stream opener.
// The gain values a load command carries are the ReplayGain values themselves.
using TrackGain = replay_gain::ReplayGainValues;

struct AudioCmd {
    struct Pause {};
    struct Resume {};
    struct Stop {};
    struct Unload {};
    struct Seek { std::uint64_t position_ms = 0; };
    struct SetVolume { float volume = 1.0F; };
    struct SetNormalize { bool on = false; };
    struct SetMono { bool on = false; };
    struct SetCrossfade { std::uint32_t ms = 0; };
    struct SetReplayGain { bool on = false; };
    struct SetGapless { bool on = false; };
    struct SetSpeed { float speed = 1.0F; };
    struct SetEpisodeSpeed { float speed = 1.0F; };
    struct SetKeepPitch { bool on = false; };
    struct SetPitchSemitones { std::int32_t semitones = 0; };
    struct SetBalance { std::int32_t balance = 0; };
    struct SetStereoWidth { std::int32_t percent = 100; };
    // The track that follows the current one without a gap or through a mix: the
    // same facts and opener as its load would carry.
    struct SetNextTrack {
        std::int64_t after = 0;
        LoadInfo info;
        std::shared_ptr<const SourceOpener> opener;  // never null
        std::optional<std::pair<std::uint64_t, std::uint64_t>> mix;  // automix plan: fade start and end, µs
        std::uint32_t crossfade_ms = 0;
        bool same_album = false;
    };
    struct ClearNextTrack { std::int64_t after = 0; };
    struct SwapProducer { RingProducer producer; };
    struct PlayTestTone {};
    struct Shutdown {};
    // A source the decoder knows only through its opener; the opener is shared
    // with the engine's load record, so a re-send after an output rebuild opens
    // the same source again.
    struct Load {
        LoadInfo info;
        std::shared_ptr<const SourceOpener> opener;  // never null
        std::uint64_t intent = 0;
    };

    // The order fixes the variant numbers 0 to 22.
    using Variant = std::variant<Load, Pause, Resume, Stop, Unload,
                                 Seek, SetVolume, SetNormalize, SetMono, SetCrossfade, SetReplayGain, SetGapless,
                                 SetSpeed, SetEpisodeSpeed, SetKeepPitch, SetPitchSemitones, SetBalance, SetStereoWidth,
                                 SetNextTrack, ClearNextTrack, SwapProducer, PlayTestTone, Shutdown>;
    Variant value;

    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, AudioCmd> && std::is_constructible_v<Variant, T>)
    AudioCmd(T v) : value(std::move(v)) {}  // NOLINT: every variant converts implicitly

    std::size_t number() const noexcept { return value.index(); }
    template <class T>
    const T* as() const noexcept { return std::get_if<T>(&value); }
};

// The variant's name as written in logs ("Load", "SetVolume", ...).
std::string_view variant_name(const AudioCmd& cmd) noexcept;

// The form in which a command is written into log records; it is not parsed back.
// Only ids, positions, intents and setting values are written: paths, tokens,
// texts and gains never are, and a stream URL loses its query and its ticket.
std::string command_text(const AudioCmd& cmd);

// Command classes, which the sending side and the decoder's gate rely on.
bool is_load(const AudioCmd& cmd) noexcept;
// The playback intent of a load; none for every other command.
std::optional<std::uint64_t> load_intent(const AudioCmd& cmd) noexcept;

enum class PausedEffect : std::uint8_t { Leaves, Clears, Sets };
// Every load and Resume clear the engine's user-paused flag, Pause sets it.
PausedEffect paused_effect(const AudioCmd& cmd) noexcept;

// A load whose intent is not below `newest_intent`, Stop, Unload and Shutdown end
// whatever source is playing now.
bool ends_current_source(const AudioCmd& cmd, std::uint64_t newest_intent) noexcept;

}  // namespace larkspin::audio
