#pragma once
// The kinds of playback notice that the engine posts to the interface as
// "player:notice", with the code text the interface receives for each.
#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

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

std::string_view notice_code(PlaybackNoticeKind kind);

// The event's payload: an object with the single member "kind".
struct PlaybackNotice {
    PlaybackNoticeKind kind;
};

// The kind serialises as its code text.
void to_json(nlohmann::json& j, PlaybackNoticeKind kind);
void to_json(nlohmann::json& j, const PlaybackNotice& notice);

}  // namespace larkspin::audio
