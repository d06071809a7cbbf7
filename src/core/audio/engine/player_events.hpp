/*
 * Defines the names, payloads and wire descriptions of the player's events. The structs are plain
 * data with defaults, and the describe overload next to each ties its members to JSON keys, so a
 * new member stays off the wire until it gets a field there. Enumerations go out as the strings in
 * their tables, not as numbers. failed_play_kind and track_completed work out values for a sender
 * to put into a payload; nothing here calls them.
 */
#pragma once
// The payloads of the player's events, written through the wire layer: compact
// objects, keys in the order below, every key present and absent values as null.
// Whoever sends an event builds one of these and writes it with player_event_json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/audio/output/sample_format.hpp"
#include "core/audio/playback_state.hpp"
#include "core/dsp/test_tone.hpp"
#include "core/playback/stream/stream_error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::audio {

// No type links a name to its payload struct: the sender has to pair kPlayerStateEvent with a
// PlayerStateEvent itself. The views point at string literals, which live as long as the program.
inline constexpr std::string_view kPlayerStateEvent = "player:state";
inline constexpr std::string_view kPlayerErrorEvent = "player:error";
inline constexpr std::string_view kTrackEndedEvent = "player:track-ended";
inline constexpr std::string_view kSpectrumEvent = "player:spectrum";
inline constexpr std::string_view kSpeedChangedEvent = "player:speed-changed";
inline constexpr std::string_view kVolumeChangedEvent = "player:volume-changed";
inline constexpr std::string_view kTestToneEvent = "player:test-tone";
inline constexpr std::string_view kPositionEvent = "player:position";

// The Tag carries only the type, so no value is needed to ask for the description, and an
// unqualified call with it also searches the namespace of the type inside the Tag.
constexpr auto describe(wire::Tag<PlayerState>)
{
    // A new state needs a row here to have a name on the wire. Receivers see the string, so
    // renaming an enumerator changes nothing for them, while changing the string does.
    return wire::enumeration<PlayerState>("PlayerState", {
                                                             {PlayerState::Idle, "idle"},
                                                             {PlayerState::Loading, "loading"},
                                                             {PlayerState::Playing, "playing"},
                                                             {PlayerState::Paused, "paused"},
                                                             {PlayerState::Ended, "ended"},
                                                         });
}

// Left at its defaults, this is written as {"state":"idle","track_id":null}.
struct PlayerStateEvent {
    PlayerState state = PlayerState::Idle;
    std::optional<std::int64_t> track_id;  // null for anything that is not a library track
};

constexpr auto describe(wire::Tag<PlayerStateEvent>)
{
    // The string is the key and the order of the field calls is the key order, so moving or
    // renaming the struct's members leaves the JSON as it was.
    return wire::record<PlayerStateEvent>("PlayerStateEvent", wire::field("state", &PlayerStateEvent::state),
                                          wire::field("track_id", &PlayerStateEvent::track_id));
}

enum class PlayerErrorKind : std::uint8_t {
    TrackFailed,
    StreamFailed,
    NetworkSourceLost,
    Offline,
    DecoderCrashed,
    DecoderStopped,
    // A lost output device (the output's device-loss reaction).
    DeviceLost,
};

constexpr auto describe(wire::Tag<PlayerErrorKind>)
{
    return wire::enumeration<PlayerErrorKind>("PlayerErrorKind", {
                                                                     {PlayerErrorKind::TrackFailed, "track-failed"},
                                                                     {PlayerErrorKind::StreamFailed, "stream-failed"},
                                                                     {PlayerErrorKind::NetworkSourceLost, "network-source-lost"},
                                                                     {PlayerErrorKind::Offline, "offline"},
                                                                     {PlayerErrorKind::DecoderCrashed, "decoder-crashed"},
                                                                     {PlayerErrorKind::DecoderStopped, "decoder-stopped"},
                                                                     {PlayerErrorKind::DeviceLost, "device-lost"},
                                                                 });
}

// The kind of a failed open or play: a share that became unreachable is told
// apart from a track that does not play.
constexpr PlayerErrorKind failed_play_kind(std::string_view message) noexcept {
    // The text may stand anywhere in the message, so words put before or after it do not change
    // the result. Rewording an error so that it no longer contains the constant turns a lost share
    // into TrackFailed. The other kinds do not come from here; the sender sets them.
    return message.find(playback::kSourceUnreachableText) != std::string_view::npos ? PlayerErrorKind::NetworkSourceLost
                                                                                    : PlayerErrorKind::TrackFailed;
}

struct PlayerErrorEvent {
    std::string message;
    // A sender that leaves this alone reports a plain track failure, so any more exact cause has
    // to be set along with the message.
    PlayerErrorKind kind = PlayerErrorKind::TrackFailed;
};

constexpr auto describe(wire::Tag<PlayerErrorEvent>)
{
    return wire::record<PlayerErrorEvent>("PlayerErrorEvent", wire::field("message", &PlayerErrorEvent::message),
                                          wire::field("kind", &PlayerErrorEvent::kind));
}

struct TrackEndedEvent {
    // A plain number, unlike the optional id in PlayerStateEvent: an id left unset goes out as 0,
    // not null.
    std::int64_t track_id = 0;
    // Not derived from listened_ms by the struct: the sender fills it in, and track_completed
    // needs the duration for that, which the event does not carry.
    bool completed = false;
    std::uint64_t listened_ms = 0;
};

constexpr auto describe(wire::Tag<TrackEndedEvent>)
{
    return wire::record<TrackEndedEvent>("TrackEndedEvent", wire::field("track_id", &TrackEndedEvent::track_id),
                                         wire::field("completed", &TrackEndedEvent::completed),
                                         wire::field("listened_ms", &TrackEndedEvent::listened_ms));
}

// Whether a track played to its end: its duration is known and the listened
// time falls at most 2 s short of it.
constexpr bool track_completed(std::uint64_t duration_ms, std::uint64_t listened_ms) noexcept
{
    // A duration of 0 means unknown and is tested first, since 0 - 1 would wrap to a huge unsigned
    // value. For 180000 ms, 178000 listened gives 179999 < 180000, completed; 177999 gives 179999
    // < 179999, not completed. A track of 2 s or less counts as completed even with nothing
    // listened.
    return duration_ms != 0 && duration_ms - 1 < listened_ms + 2000;
}

struct SpectrumEvent {
    // No band count is fixed here or sent beside the list, so the array's length is all a receiver
    // has to go by.
    std::vector<float> bands;
    std::uint32_t delay_ms = 0;
};

constexpr auto describe(wire::Tag<SpectrumEvent>)
{
    return wire::record<SpectrumEvent>("SpectrumEvent", wire::field("bands", &SpectrumEvent::bands),
                                       wire::field("delay_ms", &SpectrumEvent::delay_ms));
}

struct SpeedChangedEvent {
    // Sent as given: nothing here clamps it, so a limit has to be applied before the event is
    // built.
    float speed = 1.0F;
};

constexpr auto describe(wire::Tag<SpeedChangedEvent>)
{
    return wire::record<SpeedChangedEvent>("SpeedChangedEvent", wire::field("speed", &SpeedChangedEvent::speed));
}

struct VolumeChangedEvent {
    float volume = 1.0F;
};

constexpr auto describe(wire::Tag<VolumeChangedEvent>)
{
    return wire::record<VolumeChangedEvent>("VolumeChangedEvent", wire::field("volume", &VolumeChangedEvent::volume));
}

struct PositionEvent {
    // The event names no track, so a receiver that needs one has to remember it from
    // PlayerStateEvent.
    std::uint64_t ms = 0;
};

constexpr auto describe(wire::Tag<PositionEvent>)
{
    return wire::record<PositionEvent>("PositionEvent", wire::field("ms", &PositionEvent::ms));
}

}  // namespace larkspin::audio

namespace larkspin::tone {

// Placed in larkspin::tone because TonePhase lives there: lookup through the Tag argument searches
// that namespace, and the using declaration further down does not move the type into
// larkspin::audio.
constexpr auto describe(wire::Tag<TonePhase>)
{
    return wire::enumeration<TonePhase>("TonePhase", {
                                                         {TonePhase::Left, "left"},
                                                         {TonePhase::Right, "right"},
                                                         {TonePhase::Both, "both"},
                                                         {TonePhase::Center, "center"},
                                                         {TonePhase::Lfe, "lfe"},
                                                         {TonePhase::BackLeft, "back-left"},
                                                         {TonePhase::BackRight, "back-right"},
                                                         {TonePhase::BackCenter, "back-center"},
                                                         {TonePhase::SideLeft, "side-left"},
                                                         {TonePhase::SideRight, "side-right"},
                                                     });
}

}  // namespace larkspin::tone

namespace larkspin::audio {

using tone::TonePhase;

struct ToneStarted {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    output::OutputSampleFormat sample_format = output::OutputSampleFormat::Unknown;
    // Written as an array of the strings in the TonePhase table, in the order held here.
    std::vector<TonePhase> phases;
    bool mono = false;
};
struct TonePhaseChange {
    TonePhase phase = TonePhase::Left;
};
// These two carry no data; the type alone is the message. They stay separate types so that the
// variant can tell a tone that finished from one that was interrupted.
struct ToneFinished {};
struct ToneInterrupted {};
struct ToneFailed {
    std::string message;
};

using TestToneEvent = std::variant<ToneStarted, TonePhaseChange, ToneFinished, ToneInterrupted, ToneFailed>;

constexpr auto describe(wire::Tag<TestToneEvent>)
{
    // The value under "kind" tells a receiver which alternative it got: a TonePhaseChange holding
    // Left carries "kind" as "phase" and "phase" as "left". The keys here are in camel case, such
    // as sampleRate, while the other payloads use track_id and listened_ms, so the two styles must
    // not be mixed up when adding a field.
    return wire::tagged_union<TestToneEvent>(
        "TestToneEvent", "kind",
        wire::alternative<ToneStarted>("started", "Started", wire::field("sampleRate", &ToneStarted::sample_rate),
                                       wire::field("channels", &ToneStarted::channels),
                                       wire::field("sampleFormat", &ToneStarted::sample_format),
                                       wire::field("phases", &ToneStarted::phases),
                                       wire::field("mono", &ToneStarted::mono)),
        wire::alternative<TonePhaseChange>("phase", "Phase", wire::field("phase", &TonePhaseChange::phase)),
        wire::alternative<ToneFinished>("finished", "Finished"),
        wire::alternative<ToneInterrupted>("interrupted", "Interrupted"),
        wire::alternative<ToneFailed>("failed", "Failed", wire::field("message", &ToneFailed::message)));
}

// The compact JSON of one payload (player_events.cpp keeps the writer out of this header).
std::string player_event_json(const PlayerStateEvent& e);
std::string player_event_json(const PlayerErrorEvent& e);
std::string player_event_json(const TrackEndedEvent& e);
std::string player_event_json(const SpectrumEvent& e);
std::string player_event_json(const SpeedChangedEvent& e);
std::string player_event_json(const VolumeChangedEvent& e);
std::string player_event_json(const PositionEvent& e);
// Takes the whole variant, so a single alternative such as ToneFailed can be passed and converts
// on the call.
std::string player_event_json(const TestToneEvent& e);

}  // namespace larkspin::audio
