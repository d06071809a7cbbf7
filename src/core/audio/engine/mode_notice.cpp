/*
 * Compares what was asked of an output with what it reports, giving the refusal to announce and
 * the mode to show, without keeping any state.
 */
#include "core/audio/engine/mode_notice.hpp"

namespace larkspin::audio {

std::optional<PlaybackNoticeKind> derive_mode_notice(bool dop_requested, bool exclusive_requested,
                                                     const std::optional<OutputFacts>& output,
                                                     std::uint8_t exclusive_failure_code) noexcept {
    // DoP is judged first, so an open that fails both wishes yields one notice. A missing output
    // counts as a DoP refusal here, but not as an exclusive one below.
    if (dop_requested && (!output || !output->dop_engaged)) return PlaybackNoticeKind::DopRefused;
    if (output && exclusive_requested && !output->exclusive_engaged) {
        // Code 0 and codes above 3 give the general refusal.
        switch (exclusive_failure_code) {
            case 1: return PlaybackNoticeKind::ExclusiveRefusedBusy;
            case 2: return PlaybackNoticeKind::ExclusiveRefusedNotAllowed;
            case 3: return PlaybackNoticeKind::ExclusiveRefusedFormat;
            default: return PlaybackNoticeKind::ExclusiveRefused;
        }
    }
    return std::nullopt;
}

std::string_view audio_mode_text(AudioMode mode) noexcept {
    switch (mode) {
        case AudioMode::Shared: return "shared";
        case AudioMode::Exclusive: return "exclusive";
        case AudioMode::Dop: return "dop";
        case AudioMode::ExclusiveRefused: return "exclusive-refused";
    }
    return "shared";
}

AudioMode audio_mode(const std::optional<OutputFacts>& output, bool exclusive_requested) noexcept {
    if (output) {
        if (output->dop_engaged) return AudioMode::Dop;
        if (output->exclusive_engaged) return AudioMode::Exclusive;
    }
    // Unlike the notice, the mode shows a refusal even with no output at all.
    return exclusive_requested ? AudioMode::ExclusiveRefused : AudioMode::Shared;
}

}  // namespace larkspin::audio
