#pragma once
// The kinds of playback notice that the engine posts to the interface as
// "player:notice", with the code text the interface receives for each.
#include <cstdint>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::audio {

enum class PlaybackNoticeKind : std::uint8_t {
    ExclusiveRefused,            // refused for any other reason; shared output plays instead
    ExclusiveRefusedBusy,        // the device is busy
    ExclusiveRefusedNotAllowed,  // exclusive use is not allowed on the device
    ExclusiveRefusedFormat,      // no format was accepted
    DopRefused,                  // DSD over PCM was refused
    PausedDeviceLost,            // playback paused because the output device was lost
};

inline constexpr std::string_view kPlaybackNoticeEvent = "player:notice";

// The kind is written as its code text.
constexpr auto describe(wire::Tag<PlaybackNoticeKind>) {
    return wire::enumeration<PlaybackNoticeKind>(
        "PlaybackNoticeKind", {{PlaybackNoticeKind::ExclusiveRefused, "exclusive-refused"},
                               {PlaybackNoticeKind::ExclusiveRefusedBusy, "exclusive-refused-busy"},
                               {PlaybackNoticeKind::ExclusiveRefusedNotAllowed, "exclusive-refused-not-allowed"},
                               {PlaybackNoticeKind::ExclusiveRefusedFormat, "exclusive-refused-format"},
                               {PlaybackNoticeKind::DopRefused, "dop-refused"},
                               {PlaybackNoticeKind::PausedDeviceLost, "paused-device-lost"}});
}

std::string_view notice_code(PlaybackNoticeKind kind);

// The event's payload: an object with the single member "kind".
struct PlaybackNotice {
    PlaybackNoticeKind kind;
};

constexpr auto describe(wire::Tag<PlaybackNotice>) {
    return wire::record<PlaybackNotice>("PlaybackNotice", wire::field("kind", &PlaybackNotice::kind));
}

}  // namespace larkspin::audio
