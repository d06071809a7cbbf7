#pragma once
// What the interface hears after every output (re)open: which refusal, if any, to
// post as "player:notice", and the mode the player-state snapshot shows.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/audio/notice.hpp"

namespace larkspin::audio {

inline constexpr std::string_view kAudioModeChangedEvent = "player:audio-mode-changed";

// The facts of a newly opened output that the announcement looks at.
struct OutputFacts {
    bool exclusive_engaged = false;
    bool dop_engaged = false;
};

// The reason of the last refused exclusive open as the playback state stores it:
// 0 none, else the refusal code (busy 0, not allowed 1, format 2, unknown 3) plus one.
std::optional<PlaybackNoticeKind> derive_mode_notice(bool dop_requested, bool exclusive_requested,
                                                     const std::optional<OutputFacts>& output,
                                                     std::uint8_t exclusive_failure_code) noexcept;

enum class AudioMode : std::uint8_t { Shared, Exclusive, Dop, ExclusiveRefused };

std::string_view audio_mode_text(AudioMode mode) noexcept;
AudioMode audio_mode(const std::optional<OutputFacts>& output, bool exclusive_requested) noexcept;

}  // namespace larkspin::audio
